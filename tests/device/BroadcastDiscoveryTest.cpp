/*
 * Tests device discovery against emulated devices, through the fixture's broadcast object, its
 * data, settings and log folder. Each test starts devices and chooses the adapters a run sees. It
 * then checks the greetings each device got, the results stored, their copy in the global data and
 * the log lines. A run goes over every listed adapter with BroadcastToAllInterfaces, or does a
 * single pass with BroadcastOnInterface. Later tests add a discovery flood, the quit flag and a
 * second instance to cover deadlines, port retries and taking turns.
 */
#include "BroadcastTestSupport.h"

#include <algorithm>
#include <future>
#include <set>

#include "platform/UdpSocket.h"

namespace broadcast_test
{
namespace
{
// These are the log lines a run writes at its start and end, as LogLines returns them, with the
// code before the separator.
const std::string startLine = "1:::Start Broadcast To All Interfaces";
const std::string endLine = "1:::Ended Broadcast To All Interfaces";

using BroadcastDiscovery = BroadcastSocketTest;

TEST_F (BroadcastDiscovery, FindsADeviceAndMirrorsItIntoGlobalData)
{
    auto& device = StartDevice ("127.0.0.2", "QM00012345");
    UseAdapters ({ LoopbackAdapter() });

    EXPECT_EQ (broadcast.BroadcastToAllInterfaces(), 1);

    // Exactly one greeting, with this text, reaches the device found through the one adapter.
    EXPECT_EQ (device.Greetings(), std::vector<std::string> { "Ciao Mac ist hier" });
    const auto results = broadcast.GetResults();
    EXPECT_EQ (results.count, 1);
    EXPECT_EQ (results.serials[1], "QM00012345");
    EXPECT_EQ (results.ips[1], "127.0.0.2");
    EXPECT_EQ (results.lastIp, "127.0.0.2");
    EXPECT_EQ (data.broadcastDeviceCount.load(), 1);
    EXPECT_EQ (data.GetBroadcastIp (1), "127.0.0.2");
    // The running flag is clear again once the run has returned.
    EXPECT_FALSE (data.broadcastRunning.load());

    const auto lines = LogLines (folders);
    EXPECT_EQ (lines, (std::vector<std::string> { startLine, endLine }));
}

TEST_F (BroadcastDiscovery, PassResultFollowsTheDeviceReplies)
{
    using emulator::DiscoveryFault;
    // Each case sets how the device answers, then checks the pass result and the found count. A
    // double reply still counts as one device.
    struct Case
    {
        const char* what;
        DiscoveryFault fault;
        int result;
        int count;
    } const cases[] = {
        { "answers", DiscoveryFault::none, Broadcast::passFound, 1 },
        { "answers twice", DiscoveryFault::doubleReply, Broadcast::passFound, 1 },
        { "silent", DiscoveryFault::noReply, Broadcast::passNoDevice, 0 },
        { "malformed reply", DiscoveryFault::malformedReply, Broadcast::passNoDevice, 0 },
        // Last: its reply comes after the pass and must not reach another case.
        { "answers after the quiet second", DiscoveryFault::lateReply, Broadcast::passNoDevice, 0 },
    };

    for (const auto& c : cases)
    {
        // A fresh device is made per case, and clearing devices at the end of the loop removes it
        // before the next case starts one on the same address.
        auto& device = StartDevice ("127.0.0.2", "QM00012345");
        device.SetDiscoveryFault (c.fault);
        // A fresh Broadcast per case, so each found count starts from nothing.
        Broadcast pass (settings.GetDeviceShortName(), &data);

        EXPECT_EQ (pass.BroadcastOnInterface (loopbackBroadcast), c.result) << c.what;
        EXPECT_EQ (pass.GetFoundCount(), c.count) << c.what;
        devices.clear();
    }
}

TEST_F (BroadcastDiscovery, SameSerialOnTwoAdaptersIsStoredOnce)
{
    auto& device = StartDevice ("127.0.0.2", "QM00012345");
    UseAdapters ({ LoopbackAdapter(), LoopbackAdapter() });

    broadcast.BroadcastToAllInterfaces();

    // Two adapters give two passes and two greetings, but the one serial is stored once.
    EXPECT_EQ (device.Greetings().size(), 2u);
    EXPECT_EQ (broadcast.GetFoundCount(), 1);
    EXPECT_EQ (broadcast.GetFoundIps()[1], "127.0.0.2");
    EXPECT_EQ (data.broadcastDeviceCount.load(), 1);
}

TEST_F (BroadcastDiscovery, TenDevicesFillTheNineSlots)
{
    std::vector<std::string> serials;
    for (int i = 2; i <= 11; ++i)
    {
        // A serial is nine fixed characters followed by the address's last number. For example, 10
        // gives QM000000010, so substr(9) below reads back 10.
        serials.push_back ("QM0000000" + std::to_string (i));
        StartDevice ("127.0.0." + std::to_string (i), serials.back());
    }
    UseAdapters ({ LoopbackAdapter() });

    broadcast.BroadcastToAllInterfaces();

    const auto results = broadcast.GetResults();
    // Only maxDevices of the ten devices are stored, and which ones is not fixed, so the checks
    // below test membership and uniqueness rather than order.
    ASSERT_EQ (results.count, Broadcast::maxDevices);
    EXPECT_EQ (data.broadcastDeviceCount.load(), Broadcast::maxDevices);
    std::set<std::string> seen;
    for (int i = 1; i <= Broadcast::maxDevices; ++i)
    {
        const auto serial = results.serials[static_cast<size_t> (i)].toStdString();
        EXPECT_NE (std::find (serials.begin(), serials.end(), serial), serials.end()) << serial;
        seen.insert (serial);
        // The device at 127.0.0.N carries the serial ending in N.
        EXPECT_EQ (results.ips[static_cast<size_t> (i)], "127.0.0." + serial.substr (9)) << serial;
        EXPECT_EQ (data.GetBroadcastIp (i), results.ips[static_cast<size_t> (i)]);
    }
    EXPECT_EQ (seen.size(), static_cast<size_t> (Broadcast::maxDevices));
    // lastIp is the address in the highest filled slot.
    EXPECT_EQ (results.lastIp, results.ips[Broadcast::maxDevices]);
    EXPECT_EQ (data.GetBroadcastIp (10), "");
}

TEST_F (BroadcastDiscovery, NoAdaptersMeansNoGreeting)
{
    auto& device = StartDevice ("127.0.0.2", "QM00012345");
    // With no adapters the run sends nothing, yet it still returns 1 and logs both start and end.
    UseAdapters ({});

    EXPECT_EQ (broadcast.BroadcastToAllInterfaces(), 1);

    EXPECT_TRUE (device.Greetings().empty());
    EXPECT_EQ (broadcast.GetFoundCount(), 0);
    EXPECT_EQ (LogLines (folders), (std::vector<std::string> { startLine, endLine }));
}

TEST_F (BroadcastDiscovery, RunFindingNothingKeepsTheEarlierEntries)
{
    auto& device = StartDevice ("127.0.0.2", "QM00012345");
    UseAdapters ({ LoopbackAdapter() });
    broadcast.BroadcastToAllInterfaces();
    ASSERT_EQ (broadcast.GetFoundCount(), 1);

    // The second run finds nothing: its count drops to zero, while the serial, address and last
    // address from the first run stay.
    device.SetDiscoveryFault (emulator::DiscoveryFault::noReply);
    broadcast.BroadcastToAllInterfaces();

    EXPECT_EQ (broadcast.GetFoundCount(), 0);
    EXPECT_EQ (data.broadcastDeviceCount.load(), 0);
    EXPECT_EQ (broadcast.GetFoundSerials()[1], "QM00012345");
    EXPECT_EQ (broadcast.GetFoundIps()[1], "127.0.0.2");
    EXPECT_EQ (broadcast.GetLastFoundIp(), "127.0.0.2");
}

TEST_F (BroadcastDiscovery, FloodStillEndsThePass)
{
    auto& device = StartDevice ("127.0.0.2", "QM00012345");
    int result = 0;
    {
        // The flood keeps datagrams arriving at the discovery port. The pass must still return
        // within 10 seconds and must not report a receive failure.
        DiscoveryFlood flood (device);
        EXPECT_TRUE (ReturnsWithin (std::chrono::seconds (10),
                                    [&] { result = broadcast.BroadcastOnInterface (loopbackBroadcast); }));
    }
    EXPECT_NE (result, Broadcast::passReceiveFailed);
    // The pass must end by its own deadline, not through the quit flag.
    EXPECT_FALSE (data.pleaseExit.load());
}

TEST_F (BroadcastDiscovery, QuitFlagEndsThePassAndTheRun)
{
    auto& device = StartDevice ("127.0.0.2", "QM00012345");
    // Without the quit flag this run would take thirty passes of a minute each.
    UseAdapters (std::vector<AdapterAddress> (30, LoopbackAdapter()));
    // Each pass may wait a minute and the flood keeps it waiting, so only the quit flag can end
    // this run quickly.
    broadcast.SetPassDeadlineForTests (60000);
    DiscoveryFlood flood (device);

    auto run = std::async (std::launch::async, [this] { return broadcast.BroadcastToAllInterfaces(); });
    // Waiting for the first greeting makes the quit flag land during the first pass.
    ASSERT_TRUE (Eventually ([&] { return ! device.Greetings().empty(); }));
    data.pleaseExit = true;

    ASSERT_EQ (run.wait_for (std::chrono::seconds (10)), std::future_status::ready);
    EXPECT_EQ (run.get(), 1);
    // A single greeting shows that none of the other 29 passes ran.
    EXPECT_EQ (device.Greetings().size(), 1u);
    EXPECT_FALSE (data.broadcastRunning.load());
    // Even a run ended by the quit flag logs its end line, once.
    EXPECT_EQ (CountOf (LogLines (folders), endLine), 1);
}

TEST_F (BroadcastDiscovery, BusyDiscoveryPortIsRetriedThenLogged)
{
    auto& device = StartDevice ("127.0.0.2", "QM00012345");

    {
        UdpSocket holder;
        // Holding the discovery port makes every bind attempt of the pass fail.
        ASSERT_EQ (holder.Bind (Broadcast::discoveryPort), UdpSocket::BindResult::ok);

        EXPECT_EQ (broadcast.BroadcastOnInterface (loopbackBroadcast), Broadcast::passSocketFailed);
        EXPECT_TRUE (device.Greetings().empty());
        const auto lines = LogLines (folders);
        ASSERT_EQ (lines.size(), 1u);
        // After its retries the pass gives up with passSocketFailed and writes exactly one log
        // line about the busy port.
        EXPECT_EQ (lines[0].rfind ("10:::Discovery port 4028 busy", 0), 0u) << lines[0];
    }

    // Freed while the pass still retries: the pass goes on and finds the device.
    auto holder = std::make_unique<UdpSocket>();
    ASSERT_EQ (holder->Bind (Broadcast::discoveryPort), UdpSocket::BindResult::ok);
    // The port is released after 300 ms, while the pass is still retrying, so a later bind
    // succeeds.
    std::thread release (
        [&]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (300));
            holder.reset();
        });
    EXPECT_EQ (broadcast.BroadcastOnInterface (loopbackBroadcast), Broadcast::passFound);
    release.join();
    EXPECT_EQ (broadcast.GetFoundSerials()[1], "QM00012345");
    EXPECT_EQ (device.Greetings().size(), 1u);
}

TEST_F (BroadcastDiscovery, RunsOfTwoInstancesTakeTurns)
{
    auto& device = StartDevice ("127.0.0.2", "QM00012345");
    GlobalData otherData (settings);
    Broadcast other (settings.GetDeviceShortName(), &otherData);
    UseAdapters ({ LoopbackAdapter() });
    // The second instance has its own data and the same single loopback adapter.
    other.SetAdapterSource ([] { return std::vector<AdapterAddress> { LoopbackAdapter() }; });

    // The flood keeps each pass until its deadline, longer than the other would retry its bind.
    DiscoveryFlood flood (device);
    auto first = std::async (std::launch::async, [this] { return broadcast.BroadcastToAllInterfaces(); });
    ASSERT_TRUE (Eventually ([&] { return ! device.Greetings().empty(); }));
    // This run starts only after the first run has greeted, so it must wait for its turn rather
    // than fail its bind.
    auto second = std::async (std::launch::async, [&] { return other.BroadcastToAllInterfaces(); });
    first.get();
    second.get();

    EXPECT_EQ (broadcast.GetFoundCount(), 1);
    EXPECT_EQ (other.GetFoundCount(), 1);
    // Both instances found the device, it was greeted twice, and no log line mentions a busy port.
    EXPECT_EQ (device.Greetings().size(), 2u);
    for (const auto& line : LogLines (folders))
        EXPECT_EQ (line.find ("busy"), std::string::npos) << line;
}

// A device search and a network scan of one instance share the object: the second run
// starts by clearing the count the moment the first one lets go of its turn.
TEST_F (BroadcastDiscovery, RacingRunsOfOneInstanceEachKeepTheirOwnResult)
{
    StartDevice ("127.0.0.2", "QM00012345");
    StartDevice ("127.0.0.3", "QM00012346");
    UseAdapters ({ LoopbackAdapter() });

    Broadcast::Results first, second;
    // Both threads run the same object at once, each writing into its own Results.
    auto run = [this] (Broadcast::Results& found) { broadcast.BroadcastToAllInterfaces (found); };
    std::thread one (run, std::ref (first));
    std::thread two (run, std::ref (second));
    one.join();
    two.join();

    for (const auto* found : { &first, &second })
    {
        // Each result holds both devices in either order, and its lastIp is the one in the second
        // slot.
        ASSERT_EQ (found->count, 2);
        const std::set<std::string> ips { found->ips[1], found->ips[2] };
        EXPECT_EQ (ips, (std::set<std::string> { "127.0.0.2", "127.0.0.3" }));
        EXPECT_EQ (found->lastIp, found->ips[2]);
    }
}

TEST_F (BroadcastDiscovery, QuitFlagEndsAWaitForTheOtherInstancesTurn)
{
    auto& device = StartDevice ("127.0.0.2", "QM00012345");
    GlobalData otherData (settings);
    Broadcast other (settings.GetDeviceShortName(), &otherData);
    UseAdapters ({ LoopbackAdapter() });
    other.SetAdapterSource ([] { return std::vector<AdapterAddress> { LoopbackAdapter() }; });
    broadcast.SetPassDeadlineForTests (60000);

    DiscoveryFlood flood (device);
    auto holder = std::async (std::launch::async, [this] { return broadcast.BroadcastToAllInterfaces(); });
    ASSERT_TRUE (Eventually ([&] { return ! device.Greetings().empty(); }));
    auto run = std::async (std::launch::async, [&] { return other.BroadcastToAllInterfaces(); });
    // A run and a single pass of the other instance both wait for the turn the first run holds.
    auto pass = std::async (std::launch::async, [&] { return other.BroadcastOnInterface (loopbackBroadcast); });
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    // Only the other instance's quit flag is set, so both of its calls must return while the first
    // run still holds the turn.
    otherData.pleaseExit = true;

    EXPECT_EQ (run.wait_for (std::chrono::seconds (10)), std::future_status::ready);
    EXPECT_EQ (pass.wait_for (std::chrono::seconds (10)), std::future_status::ready);
    EXPECT_EQ (holder.wait_for (std::chrono::milliseconds (0)), std::future_status::timeout)
        << "the first run must still hold the turn";
    // Then the first run's own flag ends it.
    data.pleaseExit = true;
    ASSERT_EQ (holder.wait_for (std::chrono::seconds (10)), std::future_status::ready);

    EXPECT_EQ (run.get(), 1);
    // A pass that never got the turn reports no device.
    EXPECT_EQ (pass.get(), Broadcast::passNoDevice);
    EXPECT_EQ (device.Greetings().size(), 1u) << "a run that never had the turn sends no greeting";
    EXPECT_FALSE (otherData.broadcastRunning.load());
}
} // namespace
} // namespace broadcast_test
