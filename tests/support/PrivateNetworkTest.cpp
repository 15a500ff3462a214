/*
 * Checks Judge through tables of cases: each case builds its Observation with Holding, whose two
 * namespace ids differ, so only the interfaces or the fields a case overrides decide. A private
 * verdict must carry an empty reason, a refusal must contain the case's expected piece, and every
 * reason must stay on one line.
 */
#include "PrivateNetwork.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using PrivateNetwork::Interface;
using PrivateNetwork::Observation;

// The fields follow Interface's order: name, index, loopback, kind, peerIndex, peerElsewhere.
Interface Loopback() { return { "lo", 1, true, "", 0, false }; }

// A veth end named `name` at `index` whose peer is at `peer`.
Interface Veth (const std::string& name, int index, int peer) { return { name, index, false, "veth", peer, false }; }

Observation Holding (std::vector<Interface> interfaces)
{
    Observation observation;
    observation.interfaces = std::move (interfaces);
    // Two different ids, so NamespaceObjection stays silent unless a test overrides them.
    observation.ownNamespace = 4026532300u;
    observation.firstProcessNamespace = 4026531833u;
    return observation;
}

TEST (PrivateNetworkRule, OnlyLoopbackAndTheTestsOwnVethPairsArePrivate)
{
    struct Case
    {
        const char* what;
        std::vector<Interface> interfaces;
        // Empty for a private namespace, else a piece of the reason.
        std::string objection;
    };
    // A piece with a leading colon, such as ": eth0", checks that the name comes first after the
    // heading; "eth0, br-1" checks that lo is skipped and the others keep listing order. For a
    // test veth paired with veth1, qtest0 finds its peer at index 3 but veth1 is no test veth, so
    // both object, giving "qtest0 (its peer is no test veth here), veth1", and the piece checks
    // only veth1.
    const Case cases[] = {
        { "loopback alone", { Loopback() }, "" },
        { "a test veth pair", { Loopback(), Veth ("qtest0", 2, 3), Veth ("qtest1", 3, 2) }, "" },
        { "two test veth pairs",
          { Loopback(), Veth ("qtest0", 2, 3), Veth ("qtest1", 3, 2), Veth ("qtest2", 4, 5), Veth ("qtest3", 5, 4) },
          "" },
        { "a physical adapter", { Loopback(), { "eth0", 2, false, "", 0, false } }, ": eth0" },
        { "adapters are all named",
          { { "eth0", 2, false, "", 0, false }, Loopback(), { "br-1", 3, false, "bridge", 0, false } },
          ": eth0, br-1" },
        { "a veth pair not named as the tests' own",
          { Loopback(), Veth ("veth0", 2, 3), Veth ("veth1", 3, 2) },
          "veth0, veth1" },
        { "a bridge under a test name",
          { Loopback(), { "qtest9", 2, false, "bridge", 0, false } },
          "qtest9 (bridge, not a veth)" },
        { "a plain device under a test name",
          { Loopback(), { "qtest9", 2, false, "", 0, false } },
          "qtest9 (no virtual link, not a veth)" },
        { "a test veth whose peer is in another namespace",
          { Loopback(), { "qtest0", 2, false, "veth", 7, true } },
          "qtest0 (its peer is in another namespace)" },
        { "a test veth whose peer is missing here",
          { Loopback(), Veth ("qtest0", 2, 9) },
          "qtest0 (its peer is no test veth here)" },
        { "a test veth paired with a veth of another name",
          { Loopback(), Veth ("qtest0", 2, 3), Veth ("veth1", 3, 2) },
          "veth1" },
        { "a test veth without a peer index",
          { Loopback(), Veth ("qtest0", 2, 0) },
          "qtest0 (its peer is no test veth here)" },
        { "a loopback device under another name", { { "lo0", 1, true, "", 0, false } }, ": lo0" },
        { "a device named lo that is no loopback", { { "lo", 1, false, "", 0, false } }, ": lo" },
        { "nothing listed", {}, "no network interfaces listed" },
    };

    // EXPECT keeps going after a failure, so every failing case is reported, each marked by its
    // what text.
    for (const auto& c : cases)
    {
        const auto verdict = PrivateNetwork::Judge (Holding (c.interfaces));
        // Comparing against whether an objection is expected lets one table cover both verdicts.
        EXPECT_EQ (verdict.isPrivate, c.objection.empty()) << c.what << ": " << verdict.why;
        if (c.objection.empty())
        {
            EXPECT_EQ (verdict.why, "") << c.what;
        }
        else
        {
            EXPECT_NE (verdict.why.find (c.objection), std::string::npos) << c.what << ": " << verdict.why;
        }
        // The reason stays one line however many interfaces object.
        EXPECT_EQ (verdict.why.find ('\n'), std::string::npos) << c.what;
    }
}

TEST (PrivateNetworkRule, TheMachinesOwnNamespaceIsRefusedWhenItCanBeTold)
{
    struct Case
    {
        const char* what;
        std::optional<std::uint64_t> own, first;
        bool inChildPidNamespace;
        bool isPrivate;
    };
    // The third case has equal ids yet is private because inChildPidNamespace is set; the last two
    // leave one id empty, and loopback alone then passes.
    const Case cases[] = {
        { "another namespace than process 1's", 4026532300u, 4026531833u, false, true },
        { "the namespace of process 1", 4026531833u, 4026531833u, false, false },
        // Under `unshare -n -p --fork --mount-proc`, process 1 is the new PID namespace's
        // first process, which shares our private network namespace.
        { "process 1 is the first of our own PID namespace", 4026532300u, 4026532300u, true, true },
        { "process 1's namespace unreadable (not root)", 4026531833u, std::nullopt, false, true },
        { "own namespace unreadable", std::nullopt, 4026531833u, false, true },
    };

    for (const auto& c : cases)
    {
        auto observation = Holding ({ Loopback() });
        observation.ownNamespace = c.own;
        observation.firstProcessNamespace = c.first;
        observation.inChildPidNamespace = c.inChildPidNamespace;

        const auto verdict = PrivateNetwork::Judge (observation);
        EXPECT_EQ (verdict.isPrivate, c.isPrivate) << c.what << ": " << verdict.why;
        if (! c.isPrivate)
        {
            // Only the case with equal ids outside a child PID namespace gets here, and its reason
            // comes from NamespaceObjection.
            EXPECT_NE (verdict.why.find ("machine's own network namespace"), std::string::npos) << verdict.why;
        }
    }
}

TEST (PrivateNetworkRule, EveryRuleMustHoldAtOnce)
{
    // Unknown namespace ids leave the interfaces to decide; a private-looking namespace
    // with a real adapter is still refused.
    auto unknownIds = Holding ({ Loopback(), { "eth0", 2, false, "", 0, false } });
    unknownIds.ownNamespace.reset();
    unknownIds.firstProcessNamespace.reset();
    EXPECT_FALSE (PrivateNetwork::Judge (unknownIds).isPrivate);

    // Holding's two different ids look private, yet eth0 still refuses.
    auto differentIds = Holding ({ Loopback(), { "eth0", 2, false, "", 0, false } });
    EXPECT_FALSE (PrivateNetwork::Judge (differentIds).isPrivate);

    auto listingFailed = Holding ({ Loopback() });
    // A listing error refuses even though the loopback listed would pass, and its text follows the
    // fixed prefix unchanged.
    listingFailed.listingError = "no routing socket: Permission denied";
    const auto verdict = PrivateNetwork::Judge (listingFailed);
    EXPECT_FALSE (verdict.isPrivate);
    EXPECT_EQ (verdict.why, "cannot list the network interfaces: no routing socket: Permission denied");
}
} // namespace
