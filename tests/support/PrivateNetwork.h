#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The rule that decides whether a process may open sockets: only in a network namespace of
// its own, where nothing it sends (discovery broadcasts included) can reach a real network.
// Pure: what it judges is gathered by NetworkProbe.
namespace PrivateNetwork
{
// One network interface as the kernel describes it.
struct Interface
{
    std::string name;
    int index = 0;
    bool loopback = false;
    // The link kind ("veth", "bridge", ...); empty for devices without one, such as lo or
    // a physical adapter.
    std::string kind;
    // The interface this one is linked to (a veth's peer); 0 when none.
    int peerIndex = 0;
    // The peer lives in another network namespace.
    bool peerElsewhere = false;
};

struct Observation
{
    std::vector<Interface> interfaces;
    // Why the interfaces could not be listed; empty when they were.
    std::string listingError;
    // Network namespace ids of this process and of process 1; nothing when unreadable
    // (process 1's is unreadable without the right to inspect it).
    std::optional<std::uint64_t> ownNamespace;
    std::optional<std::uint64_t> firstProcessNamespace;
    // This process lives in a PID namespace below the machine's first one; process 1 is
    // then that namespace's own first process, which may well share our private network.
    bool inChildPidNamespace = false;
};

struct Verdict
{
    bool isPrivate = false;
    // One line, empty when private.
    std::string why;
};

// Interfaces with a name of this prefix are the tests' own veth pairs.
constexpr const char* testInterfacePrefix = "qtest";

// Private when every interface is lo or one end of a veth pair named "qtest..." whose two
// ends both live here, and the namespace is not that of the machine's first process.
Verdict Judge (const Observation& observation);
} // namespace PrivateNetwork
