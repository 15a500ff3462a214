/*
 * Runs one discovery through the system's real adapter list. It checks that the veth adapter is
 * listed with its address, netmask and broadcast flag, that loopback is left out, and that only
 * the device on the veth peer is greeted and stored.
 */
#include "BroadcastTestSupport.h"

#include <algorithm>

#include "support/VethPair.h"

namespace broadcast_test
{
namespace
{
using BroadcastAdapters = BroadcastSocketTest;

// The whole road once through the system's own adapter list: qtest0 10.78.0.1/24 and its
// peer qtest1 10.78.0.2/24, with the device on the peer.
TEST_F (BroadcastAdapters, DiscoveryReachesADeviceOnARealAdapterButNotOnLoopback)
{
    VethPair veth;
    // The test is skipped, not failed, where the veth pair cannot be made.
    if (! veth.Available())
        GTEST_SKIP() << veth.Why();

    const auto adapters = NetworkAdapters::ListIPv4();
    const auto first = std::find_if (adapters.begin(), adapters.end(),
                                     [] (const AdapterAddress& adapter) { return adapter.name == "qtest0"; });
    ASSERT_NE (first, adapters.end());
    EXPECT_EQ (first->address, ip (10, 78, 0, 1));
    EXPECT_EQ (first->netmask, ip (255, 255, 255, 0));
    EXPECT_TRUE (first->hasBroadcast);
    for (const auto& adapter : adapters)
        EXPECT_NE (adapter.name, "lo");

    auto& vethDevice = StartDevice (veth.Config().secondAddress, "QM00000078");
    auto& loopbackDevice = StartDevice ("127.0.0.2", "QM00000002");

    broadcast.BroadcastToAllInterfaces();

    EXPECT_FALSE (vethDevice.Greetings().empty());
    // The loopback device gets no greeting, since loopback is not among the listed adapters.
    EXPECT_TRUE (loopbackDevice.Greetings().empty());
    const auto results = broadcast.GetResults();
    ASSERT_EQ (results.count, 1);
    // Results are indexed from 1, so slot 1 holds the first device found.
    EXPECT_EQ (results.serials[1], "QM00000078");
    EXPECT_EQ (results.ips[1], "10.78.0.2");
}
} // namespace
} // namespace broadcast_test
