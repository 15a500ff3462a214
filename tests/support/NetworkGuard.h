#pragma once

#include "PrivateNetwork.h"

// The one check every program that can open a socket makes before its first socket: the
// test programs, our host, the device emulator and the link benchmark.
namespace NetworkGuard
{
constexpr int refusedExitCode = 2;

// The verdict for this process now.
PrivateNetwork::Verdict Check();

// Returns only inside a private network namespace; elsewhere writes one line naming the
// program and the reason to stderr and ends the process with refusedExitCode.
void ExitUnlessPrivate (const char* programPath);
} // namespace NetworkGuard
