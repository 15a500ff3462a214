#pragma once

#include <gtest/gtest.h>

#include <string>

// Guards every test that opens a socket: such a test may run only in a network namespace of
// its own, where nothing it sends (broadcasts included) can reach a real network. The test
// programs' mains refuse to start elsewhere already; this keeps each such test safe on its own.
class NetworkSandbox
{
public:
    // The rule of NetworkGuard: true only in a private namespace, else false with the reason.
    static bool IsPrivate (std::string& why);
};

// Fails the current test (and ends it) unless the network is private. Use it first thing
// in a test body or in SetUp, before any socket exists.
#define REQUIRE_PRIVATE_NETWORK()                                                                                      \
    do                                                                                                                 \
    {                                                                                                                  \
        std::string quellNetworkSandboxWhy;                                                                            \
        if (! NetworkSandbox::IsPrivate (quellNetworkSandboxWhy))                                                      \
            FAIL() << "refusing to open sockets outside a private network namespace (run the tests through "           \
                      "scripts/test, or under unshare -n with only lo up): "                                           \
                   << quellNetworkSandboxWhy;                                                                          \
    } while (false)
