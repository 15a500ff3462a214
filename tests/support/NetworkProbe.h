#pragma once

#include "PrivateNetwork.h"

// Gathers what PrivateNetwork::Judge needs about the running process. The interfaces come
// from the kernel's routing socket, which answers for this process's own network namespace:
// /sys/class/net shows the namespace of whoever mounted /sys, which after a plain
// `unshare -n` is still the machine's.
namespace NetworkProbe
{
PrivateNetwork::Observation Observe();
} // namespace NetworkProbe
