#include "BroadcastTestSupport.h"

#include <algorithm>
#include <set>

#include "core/QuellmarindovastrelProcessor.h"
#include "device/MasterDeviceChecker.h"

namespace broadcast_test
{
namespace
{
using Texts = std::vector<std::string>;

const std::string firstAddress = "127.0.4.2";
const std::string secondAddress = "127.0.4.3";
const std::string startedLine = "0:::Check Device Thread started";
const std::string endedLine = "0:::Check Device Thread ended";

// A master's checker on the loopback network; the test thread is the message thread
// and runs the ticks itself.
class MasterDeviceCheckerTest : public BroadcastSocketTest
{
protected:
    void SetUp() override
    {
        BroadcastSocketTest::SetUp();
        UseAdapters ({ LoopbackAdapter() });
        checker = std::make_unique<MasterDeviceChecker> (&data, nullptr, &broadcast);
    }

    void TearDown() override
    {
        // A test that failed half-way must not leave a scan waiting.
        data.pleaseExit = true;
        checker.reset();
        BroadcastSocketTest::TearDown();
    }

    bool ScanEnded() const { return ! checker->IsScanning() && data.checkerIdle.load(); }

    // One tick that must start a scan, and the wait for its end.
    void ScanOnTick()
    {
        ASSERT_TRUE (ScanEnded());
        checker->timerCallback();
        ASSERT_TRUE (checker->IsScanning());
        ASSERT_TRUE (Eventually ([&] { return ScanEnded(); }));
    }

    void UseInstances (const Texts& addresses)
    {
        for (size_t i = 0; i < addresses.size(); ++i)
            data.SetInstanceIp (static_cast<int> (i + 1), addresses[i]);
        data.instanceCount = static_cast<int> (addresses.size());
    }

    Texts DeviceList() const
    {
        Texts list;
        for (int i = 1; i <= data.discoveredCount.load(); ++i)
            list.push_back (data.GetDeviceListIp (i));
        std::sort (list.begin(), list.end());
        return list;
    }

    int Started() const { return CountOf (LogLines (folders), startedLine); }

    std::unique_ptr<MasterDeviceChecker> checker;
};

TEST_F (MasterDeviceCheckerTest, FirstScanListsBothDevicesAndOffersTheOneNoInstanceUses)
{
    StartDevice (firstAddress, "QM00040002");
    StartDevice (secondAddress, "QM00040003");
    UseInstances ({ firstAddress, "" });

    checker->StartCheck();
    ASSERT_TRUE (Eventually ([&] { return ScanEnded(); }));

    EXPECT_EQ (data.discoveredCount.load(), 2);
    EXPECT_EQ (data.foundDeviceCount.load(), 2);
    EXPECT_EQ (DeviceList(), (Texts { firstAddress, secondAddress }));
    for (int i = 1; i <= 2; ++i)
    {
        // Each address keeps its own serial, whatever the order of the replies.
        const auto address = data.GetDeviceListIp (i);
        EXPECT_EQ (data.GetFoundDeviceIp (i), address);
        EXPECT_EQ (data.GetDeviceListName (i), address == firstAddress ? "QM00040002" : "QM00040003");
    }
    EXPECT_EQ (data.freeDeviceCount.load(), 1);
    EXPECT_EQ (data.GetFreeDeviceIp (1), secondAddress);
    const auto offer = data.GetDeviceOffer();
    EXPECT_TRUE (offer.free);
    EXPECT_EQ (offer.addresses, Texts { secondAddress });

    const auto lines = LogLines (folders);
    EXPECT_EQ (lines, (Texts { startedLine, "1:::Start Broadcast To All Interfaces",
                               "1:::Ended Broadcast To All Interfaces", endedLine }));

    // The second instance takes the other device: nothing is free any more.
    UseInstances ({ firstAddress, secondAddress });
    ScanOnTick();
    EXPECT_EQ (data.freeDeviceCount.load(), 0);
    EXPECT_EQ (data.GetDeviceOffer().addresses.size(), 2u);
}

TEST_F (MasterDeviceCheckerTest, DevicesThatComeAndGoAreNoticedOnTheNextTicks)
{
    auto& firstDevice = StartDevice (firstAddress, "QM00040002");
    ScanOnTick();
    EXPECT_EQ (DeviceList(), Texts { firstAddress });

    // One device appears and the other vanishes between two ticks.
    firstDevice.SetDiscoveryFault (emulator::DiscoveryFault::noReply);
    auto& secondDevice = StartDevice (secondAddress, "QM00040003");
    ScanOnTick();
    EXPECT_EQ (DeviceList(), Texts { secondAddress });
    EXPECT_EQ (data.GetDeviceOffer().addresses, Texts { secondAddress });

    // Then the network is empty: the list keeps its first entry, but nothing is offered.
    secondDevice.SetDiscoveryFault (emulator::DiscoveryFault::noReply);
    ScanOnTick();
    EXPECT_EQ (data.discoveredCount.load(), 0);
    EXPECT_EQ (data.foundDeviceCount.load(), 1);
    EXPECT_EQ (data.freeDeviceCount.load(), 0);
    EXPECT_EQ (data.GetDeviceListIp (1), secondAddress);
    EXPECT_TRUE (data.GetDeviceOffer().addresses.empty());
}

TEST_F (MasterDeviceCheckerTest, TicksWhileAScanRunsStartNothing)
{
    auto& device = StartDevice (firstAddress, "QM00040002");
    // A device search holds the scan before its discovery, so it stays in flight.
    data.deviceFinderBusy = 1;

    checker->StartCheck();
    // Right after the start, before its thread ran.
    checker->timerCallback();
    ASSERT_TRUE (Eventually ([&] { return Started() == 1; }));
    checker->timerCallback();
    // A search that connects from the saved address raises the flag in the middle of a scan.
    data.checkerIdle = true;
    checker->timerCallback();
    EXPECT_TRUE (checker->IsScanning());

    data.deviceFinderBusy = 0;
    ASSERT_TRUE (Eventually ([&] { return ScanEnded() && CountOf (LogLines (folders), endedLine) == 1; }));
    EXPECT_EQ (Started(), 1);
    EXPECT_EQ (device.Greetings().size(), 1u);
    EXPECT_EQ (data.discoveredCount.load(), 1);

    // Idle again: the next tick scans.
    ScanOnTick();
    EXPECT_EQ (Started(), 2);
    EXPECT_EQ (device.Greetings().size(), 2u);
}

TEST_F (MasterDeviceCheckerTest, ScanWaitsForARunningDeviceSearchBeforeItsDiscovery)
{
    auto& device = StartDevice (firstAddress, "QM00040002");
    data.deviceFinderBusy = 1;

    checker->StartCheck();
    ASSERT_TRUE (Eventually ([&] { return Started() == 1; }));
    EXPECT_FALSE (data.checkerIdle.load());
    // Were the scan not waiting, its greeting would arrive well within this.
    EXPECT_FALSE (Eventually ([&] { return ! device.Greetings().empty(); }, std::chrono::milliseconds (500)));
    EXPECT_FALSE (data.broadcastRunning.load());
    // Until the first scan has ended, the master's lists answer no other instance.
    EXPECT_FALSE (data.devicesKnown.load());

    data.deviceFinderBusy = 0;
    ASSERT_TRUE (Eventually ([&] { return ScanEnded(); }));
    EXPECT_EQ (device.Greetings().size(), 1u);
    EXPECT_EQ (data.discoveredCount.load(), 1);
    EXPECT_TRUE (data.devicesKnown.load());
}

TEST_F (MasterDeviceCheckerTest, DestroyingTheCheckerWithTheQuitFlagRaisedEndsTheScan)
{
    enum class Stage
    {
        waitingForSearch,
        discovering
    };

    for (const auto stage : { Stage::waitingForSearch, Stage::discovering })
    {
        SCOPED_TRACE (stage == Stage::discovering ? "discovering" : "waiting for the device search");
        data.pleaseExit = false;
        data.discoveredCount = 0;
        checker = std::make_unique<MasterDeviceChecker> (&data, nullptr, &broadcast);
        auto& device = StartDevice (firstAddress, "QM00040002");
        // Without the quit flag, the flood keeps the discovery for a minute; the busy
        // search would keep the scan waiting for ever.
        broadcast.SetPassDeadlineForTests (60000);
        data.deviceFinderBusy = stage == Stage::waitingForSearch ? 1 : 0;
        {
            DiscoveryFlood flood (device);
            checker->StartCheck();
            if (stage == Stage::discovering)
                ASSERT_TRUE (Eventually ([&] { return ! device.Greetings().empty(); }));
            else
                ASSERT_TRUE (Eventually ([&] { return Started() > 0; }));

            data.pleaseExit = true;
            checker.reset();
        }

        EXPECT_TRUE (data.checkerIdle.load());
        EXPECT_FALSE (data.broadcastRunning.load());
        // A run cut short is not published.
        EXPECT_EQ (data.discoveredCount.load(), 0);
        const auto lines = LogLines (folders);
        EXPECT_EQ (CountOf (lines, startedLine), CountOf (lines, endedLine));
        data.deviceFinderBusy = 0;
        devices.clear();
    }
}

// The processor as a connected master: its checker scans at once, and its destructor
// lets the scan end before the broadcaster goes.
using MasterProcessorScan = BroadcastSocketTest;

TEST_F (MasterProcessorScan, ProcessorWaitsForItsScanBeforeDeletingTheBroadcaster)
{
    emulator::DeviceConfig config;
    config.address = "127.0.4.1";
    config.serial = "QM00040001";
    config.statePort = 4140;
    config.stateIntervalMs = 0;
    auto& device = StartDevice (config);
    DiscoveryFlood flood (device);
    // As an earlier session left it: the processor's own device search connects from the
    // saved address without a discovery, so every greeting the device receives is the scan's.
    ASSERT_TRUE (folders.SaveInstanceDevice ("1", config.address, config.serial));

    auto processor = std::make_unique<QuellmarindovastrelProcessor>();
    auto& shared = processor->GetGlobalData();
    processor->GetBroadcastForTests().SetAdapterSource ([]
                                                        { return std::vector<AdapterAddress> { LoopbackAdapter() }; });
    processor->GetBroadcastForTests().SetPassDeadlineForTests (60000);

    shared.SetIP (config.address);
    shared.deviceInfoRefreshRequest = true;
    shared.SetDeviceConnected();
    shared.isMaster = true;
    // The device information is read off the message thread; a later pass makes the checker.
    ASSERT_TRUE (Eventually (
        [&]
        {
            processor->timerCallback();
            return shared.checkerCreated.load();
        }));

    // The first scan starts with the checker and is in its discovery. Until its thread has
    // taken the request the scan has not begun, and the destructor rightly drops it.
    ASSERT_TRUE (
        Eventually ([&] { return CountOf (LogLines (folders), startedLine) == 1 && ! device.Greetings().empty(); }))
        << folders.LogText();
    // A search from the saved address may raise the flag meanwhile: the destructor must
    // not take it for the end of the scan.
    shared.checkerIdle = true;
    processor.reset();

    const auto lines = LogLines (folders);
    const auto at = [&] (const std::string& line)
    { return std::find (lines.begin(), lines.end(), line) - lines.begin(); };
    SCOPED_TRACE (folders.LogText());
    ASSERT_EQ (CountOf (lines, startedLine), 1);
    ASSERT_EQ (CountOf (lines, endedLine), 1);
    ASSERT_EQ (CountOf (lines, "0:::Delete broadcaster"), 1);
    EXPECT_LT (at (endedLine), at ("0:::Delete broadcaster"));
    EXPECT_LT (at ("1:::Ended Broadcast To All Interfaces"), at ("0:::Delete broadcaster"));
}
} // namespace
} // namespace broadcast_test
