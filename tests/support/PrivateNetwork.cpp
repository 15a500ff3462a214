/*
 * Judges an Observation in three stages: a listing error or an empty listing refuses at once, then
 * Objection checks each interface against all the others, and only when none objects does
 * NamespaceObjection compare the namespace ids. The reasons of every objecting interface are
 * joined, in listing order, into one line after a single heading.
 */
#include "PrivateNetwork.h"

#include <algorithm>

namespace PrivateNetwork
{
namespace
{
bool IsTestName (const std::string& name) { return name.rfind (testInterfacePrefix, 0) == 0; }

// A loopback needs all three at once: the flag, the exact name lo and no link kind, so a loopback
// called lo0 or a plain device called lo both object.
bool IsLoopback (const Interface& item) { return item.loopback && item.name == "lo" && item.kind.empty(); }

bool IsTestVeth (const Interface& item) { return IsTestName (item.name) && item.kind == "veth"; }

// Why an interface makes the namespace unsafe; empty when it does not.
std::string Objection (const Interface& item, const std::vector<Interface>& all)
{
    if (IsLoopback (item))
        return {};
    if (! IsTestName (item.name))
        return item.name;
    if (item.kind != "veth")
        return item.name + " (" + (item.kind.empty() ? std::string ("no virtual link") : item.kind) + ", not a veth)";
    if (item.peerElsewhere)
        return item.name + " (its peer is in another namespace)";

    // The peer must be listed here, be a test veth itself and point back at this one; e.g. qtest0
    // at index 2 with peerIndex 3 passes only if the entry at index 3 is a qtest veth whose
    // peerIndex is 2.
    const auto peer = std::find_if (all.begin(), all.end(),
                                    [&item] (const Interface& other) { return other.index == item.peerIndex; });
    if (item.peerIndex == 0 || peer == all.end() || ! IsTestVeth (*peer) || peer->peerIndex != item.index)
        return item.name + " (its peer is no test veth here)";
    return {};
}

std::string NamespaceObjection (const Observation& observation)
{
    // When either id is unknown nothing can be told, so the interfaces alone decide.
    if (! observation.ownNamespace || ! observation.firstProcessNamespace)
        return {};
    if (*observation.ownNamespace != *observation.firstProcessNamespace || observation.inChildPidNamespace)
        return {};
    return "this is the machine's own network namespace (net:[" + std::to_string (*observation.ownNamespace) +
           "], that of process 1)";
}
} // namespace

Verdict Judge (const Observation& observation)
{
    const auto refuse = [] (std::string why) { return Verdict { false, std::move (why) }; };

    if (! observation.listingError.empty())
        return refuse ("cannot list the network interfaces: " + observation.listingError);
    if (observation.interfaces.empty())
        return refuse ("no network interfaces listed");

    std::string others;
    for (const auto& item : observation.interfaces)
        if (const auto objection = Objection (item, observation.interfaces); ! objection.empty())
            others += (others.empty() ? "" : ", ") + objection;

    if (! others.empty())
        return refuse ("interfaces other than lo and the tests' own veth pairs: " + others);

    if (auto objection = NamespaceObjection (observation); ! objection.empty())
        return refuse (std::move (objection));

    return { true, {} };
}
} // namespace PrivateNetwork
