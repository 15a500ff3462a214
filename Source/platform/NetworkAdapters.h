#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One IPv4 address of a network adapter; address and netmask in host byte order.
struct AdapterAddress
{
    std::uint32_t address = 0;
    std::uint32_t netmask = 0;
    bool hasBroadcast = false;
    std::string name;
};

// The framework names the machine's addresses but not their netmasks, which the
// discovery needs to reach each adapter's own network.
namespace NetworkAdapters
{
// Every IPv4 address of an adapter that is up, in the system's order. Loopback is
// left out: no device lives there. Empty when the system cannot list them.
std::vector<AdapterAddress> ListIPv4();
} // namespace NetworkAdapters
