#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Guards every test that opens a socket: such a test may run only in a network namespace of
// its own, where nothing it sends (broadcasts included) can reach a real network.
class NetworkSandbox
{
public:
    // True only when every interface is "lo" or one of the tests' own, named "qtest...".
    // Otherwise false, with the interfaces that make it unsafe in `why`.
    static bool IsPrivate (std::string& why);
    // The same rule for a given list of interface names.
    static bool ArePrivate (const std::vector<std::string>& interfaceNames, std::string& why);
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
