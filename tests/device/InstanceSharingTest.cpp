#include "BroadcastTestSupport.h"

#include <algorithm>
#include <set>

#include "core/QuellmarindovastrelProcessor.h"
#include "device/InstanceMailbox.h"
#include "editor/Knob.h"
#include "unit/MessagePump.h"

namespace broadcast_test
{
namespace
{
using namespace std::chrono_literals;

const std::string firstAddress = "127.0.4.20";
const std::string secondAddress = "127.0.4.21";
const std::string thirdAddress = "127.0.4.22";

// Three instances of one module in one process, as a host holds them, with two devices
// on the loopback network. The test thread is the message thread: it runs the
// framework's dispatch loop, so every timer of every instance fires as in a host.
class InstanceSharing : public BroadcastSocketTest
{
protected:
    void SetUp() override
    {
        BroadcastSocketTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;

        first = StartDevice (firstAddress, "QM00004020", 4160);
        second = StartDevice (secondAddress, "QM00004021", 4161);
    }

    void TearDown() override
    {
        // Slaves first, then the master, as a host closing a session might.
        while (! processors.empty())
            processors.pop_back();
        BroadcastSocketTest::TearDown();
    }

    emulator::DeviceEmulator* StartDevice (const std::string& address, const std::string& serial, int statePort)
    {
        return &BroadcastSocketTest::StartDevice (emulator::DeviceConfig::At (address, statePort, serial));
    }

    // An instance that scans on loopback reaches the devices, should it be or become master.
    QuellmarindovastrelProcessor& MakeProcessor (bool scanOnLoopback = true)
    {
        processors.push_back (std::make_unique<QuellmarindovastrelProcessor>());
        if (scanOnLoopback)
            ScanOnLoopback (*processors.back());
        return *processors.back();
    }

    // The namespace has only loopback, which the adapter list leaves out; a master's
    // scan reaches the devices through the loopback broadcast.
    static void ScanOnLoopback (QuellmarindovastrelProcessor& master)
    {
        master.GetBroadcastForTests().SetAdapterSource ([]
                                                        { return std::vector<AdapterAddress> { LoopbackAdapter() }; });
    }

    // Runs the message loop until the condition holds; false after 30 s.
    static bool PumpUntil (const std::function<bool()>& condition)
    {
        return MessagePump::PumpMessagesUntil (condition, 30000);
    }

    static bool ConnectedTo (QuellmarindovastrelProcessor& p, const std::string& address)
    {
        const auto& data = p.GetGlobalData();
        return data.deviceConnected.load() && data.GetDeviceIp() == address;
    }

    static bool Requested (const emulator::DeviceEmulator& device, const std::string& path)
    {
        for (const auto& request : device.Requests())
            if (request.rfind ("GET " + path + " ", 0) == 0)
                return true;
        return false;
    }

    emulator::DeviceEmulator* first = nullptr;
    emulator::DeviceEmulator* second = nullptr;
    std::vector<std::unique_ptr<QuellmarindovastrelProcessor>> processors;
};

TEST_F (InstanceSharing, AMasterAndTwoSlavesShareTwoDevices)
{
    // What an earlier session of the first instance saved: the first device.
    ASSERT_TRUE (folders.SaveInstanceDevice ("1", firstAddress, first->Config().serial));
    auto& master = MakeProcessor();
    auto& masterData = master.GetGlobalData();
    ASSERT_TRUE (masterData.isMaster.load());
    ScanOnLoopback (master);

    ASSERT_TRUE (PumpUntil ([&] { return ConnectedTo (master, firstAddress) && master.IsDeviceMessageSeen(); }));
    // The master's first scan, started once it is connected, finds both devices.
    ASSERT_TRUE (PumpUntil ([&] { return masterData.discoveredCount.load() == 2 && masterData.checkerIdle.load(); }));

    auto& slave = MakeProcessor();
    auto& slaveData = slave.GetGlobalData();
    EXPECT_FALSE (slaveData.isMaster.load());
    EXPECT_EQ (slaveData.instanceNumber.load(), 2);

    // The one free device is offered and taken without asking anyone.
    ASSERT_TRUE (PumpUntil ([&] { return ConnectedTo (slave, secondAddress); }));
    ASSERT_TRUE (PumpUntil ([&] { return masterData.GetInstanceIp (2) == secondAddress; }));
    EXPECT_FALSE (slaveData.chooseDeviceAlertRequest.load());
    EXPECT_EQ (juce::File (folders.InstanceFolder ("2").getChildFile ("IP.txt")).loadFileAsString().toStdString(),
               secondAddress);

    // The master no longer counts the second device as free, well before its next scan.
    EXPECT_EQ (masterData.freeDeviceCount.load(), 0);

    auto& third = MakeProcessor();
    auto& thirdData = third.GetGlobalData();
    EXPECT_EQ (thirdData.instanceNumber.load(), 3);

    // Both devices are in use: the third instance is told so and asked to choose.
    ASSERT_TRUE (
        PumpUntil ([&] { return thirdData.devicesOccupiedAlertRequest.load() && thirdData.deviceDialogOpen.load(); }));
    EXPECT_EQ (thirdData.broadcastDeviceCount.load(), 2);
    // In the order the devices answered the discovery.
    EXPECT_EQ (std::set<std::string> ({ thirdData.GetBroadcastIp (1), thirdData.GetBroadcastIp (2) }),
               std::set<std::string> ({ firstAddress, secondAddress }));

    // The user picks the first device in the choice window.
    thirdData.SetIP (firstAddress);
    thirdData.deviceDialogOpen = false;
    ASSERT_TRUE (PumpUntil ([&] { return ConnectedTo (third, firstAddress); }));
    ASSERT_TRUE (PumpUntil ([&] { return masterData.GetInstanceIp (3) == firstAddress; }));
    EXPECT_GE (masterData.instanceCount.load(), 3);

    // Each slave follows its own device; the slaves share the master's device list.
    ASSERT_TRUE (PumpUntil ([&] { return slave.IsDeviceMessageSeen() && third.IsDeviceMessageSeen(); }));
    EXPECT_TRUE (Requested (*second, "/info"));
    second->TurnOnPanel (3, 10);
    EXPECT_TRUE (PumpUntil ([&] { return slave.GetKnob (3)->getValue() == 0.75; }));
    EXPECT_NE (master.GetKnob (3)->getValue(), 0.75);
    EXPECT_EQ (slaveData.discoveredCount.load(), 2);
    EXPECT_EQ (std::set<std::string> ({ slaveData.GetDeviceListIp (1), slaveData.GetDeviceListIp (2) }),
               std::set<std::string> ({ firstAddress, secondAddress }));
}
} // namespace
} // namespace broadcast_test

namespace broadcast_test
{
namespace
{
TEST_F (InstanceSharing, WhenTheMasterGoesTheFirstSlaveTakesOverAndOffersOnlyTheDeviceNobodyUses)
{
    StartDevice (thirdAddress, "QM00004022", 4162);
    ASSERT_TRUE (folders.SaveInstanceDevice ("1", firstAddress, first->Config().serial));
    ASSERT_TRUE (folders.SaveInstanceDevice ("2", secondAddress, second->Config().serial));
    ASSERT_TRUE (folders.SaveInstanceDevice ("3", thirdAddress, "QM00004022"));

    // A master on the first device; the slaves return to the second and the third.
    auto* master = &MakeProcessor();
    ASSERT_TRUE (PumpUntil (
        [&]
        {
            const auto& data = master->GetGlobalData();
            return ConnectedTo (*master, firstAddress) && data.discoveredCount.load() == 3 && data.checkerIdle.load();
        }));
    auto& slave = MakeProcessor();
    auto& third = MakeProcessor();
    ASSERT_TRUE (PumpUntil ([&] { return ConnectedTo (slave, secondAddress) && ConnectedTo (third, thirdAddress); }));

    // The master goes: the second instance is master at once, keeps its device and scans.
    processors.erase (processors.begin());
    auto& masterData = slave.GetGlobalData();
    ASSERT_TRUE (PumpUntil (
        [&]
        {
            return masterData.isMaster.load() && masterData.checkerCreated.load() && masterData.devicesKnown.load() &&
                   masterData.checkerIdle.load() && masterData.discoveredCount.load() == 3;
        }));
    EXPECT_TRUE (ConnectedTo (slave, secondAddress));
    EXPECT_EQ (masterData.freeDeviceCount.load(), 1);
    EXPECT_EQ (masterData.GetFreeDeviceIp (1), firstAddress);

    // The next instance is offered the one device nobody uses and takes it.
    auto& fourth = MakeProcessor();
    EXPECT_EQ (fourth.GetGlobalData().instanceNumber.load(), 4);
    ASSERT_TRUE (PumpUntil ([&] { return ConnectedTo (fourth, firstAddress); }));
    ASSERT_TRUE (PumpUntil ([&] { return masterData.GetInstanceIp (4) == firstAddress; }));

    // Every device is in use now: the next one is told so and asked, never handed one.
    auto& fifth = MakeProcessor();
    auto& fifthData = fifth.GetGlobalData();
    ASSERT_TRUE (PumpUntil ([&] { return fifthData.deviceDialogOpen.load() || fifthData.deviceConnected.load(); }));
    EXPECT_TRUE (fifthData.devicesOccupiedAlertRequest.load());
    EXPECT_FALSE (fifthData.deviceConnected.load());
    EXPECT_EQ (fifthData.broadcastDeviceCount.load(), 3);

    // The new master wrote its settings where it always did, not in the first instance's folder.
    EXPECT_EQ (juce::File (folders.InstanceFolder ("1").getChildFile ("IP.txt")).loadFileAsString().toStdString(),
               firstAddress);
    EXPECT_EQ (juce::File (folders.InstanceFolder ("2").getChildFile ("IP.txt")).loadFileAsString().toStdString(),
               secondAddress);
}

TEST_F (InstanceSharing, ASlaveWaitingForAMasterThatGoesFindsItsDeviceItselfAndServesTheNext)
{
    // The master's device answers its first requests late, as a unit still starting up:
    // the slave's registration waits for the master's search meanwhile.
    auto config = emulator::DeviceConfig::At (thirdAddress, 4162, "QM00004022");
    config.slowStartReplies = 1;
    config.slowStartDelayMs = 3000;
    BroadcastSocketTest::StartDevice (config);
    ASSERT_TRUE (folders.SaveInstanceDevice ("1", thirdAddress, "QM00004022"));
    ASSERT_TRUE (folders.SaveInstanceDevice ("2", secondAddress, second->Config().serial));
    ASSERT_TRUE (folders.SaveInstanceDevice ("3", firstAddress, first->Config().serial));

    MakeProcessor();
    auto& slave = MakeProcessor();
    auto& slaveData = slave.GetGlobalData();
    ASSERT_TRUE (PumpUntil ([] { return InstanceMailbox::Get().GetWaitingRequests().size() == 1; }));
    processors.erase (processors.begin());

    // Nobody would ever answer it: it searches as a master does, and finds its saved device.
    ASSERT_TRUE (PumpUntil ([&] { return ConnectedTo (slave, secondAddress) && slave.IsDeviceMessageSeen(); }));
    EXPECT_TRUE (slaveData.isMaster.load());
    EXPECT_FALSE (slaveData.deviceSearchPending.load());

    // A third instance registers with it, is offered the devices nobody uses, and takes
    // its saved one among them.
    auto& third = MakeProcessor();
    EXPECT_EQ (third.GetGlobalData().instanceNumber.load(), 3);
    ASSERT_TRUE (PumpUntil ([&] { return ConnectedTo (third, firstAddress); }));
    ASSERT_TRUE (PumpUntil ([&] { return slaveData.GetInstanceIp (3) == firstAddress; }));
}

TEST_F (InstanceSharing, AMasterThatFindsNoDeviceStillAnswersASlaveThatRegisteredDuringItsSearch)
{
    // No address saved, and the master's discovery reaches no device: its search ends
    // without one, and no scan follows. The slave registers while it searches.
    auto& master = MakeProcessor (false);
    auto& slave = MakeProcessor (false);
    auto& masterData = master.GetGlobalData();
    auto& slaveData = slave.GetGlobalData();

    // Offered nothing, the slave reports that it took nothing, and its search is over: its
    // window shows the address page instead of waiting for good.
    ASSERT_TRUE (PumpUntil ([&] { return masterData.instanceCount.load() == 2; }));
    EXPECT_FALSE (masterData.deviceConnected.load());
    EXPECT_FALSE (masterData.checkerCreated.load());
    EXPECT_FALSE (slaveData.deviceConnected.load());
    EXPECT_EQ (masterData.GetInstanceIp (2), "");
    ASSERT_TRUE (PumpUntil ([&] { return ! slaveData.deviceSearchPending.load(); }));
}

TEST_F (InstanceSharing, LaterInstancesOfferedNothingSearchByThemselves)
{
    // The master finds nothing: no address saved, and its discovery reaches no device.
    auto& master = MakeProcessor (false);
    auto& masterData = master.GetGlobalData();

    // The second's saved device answers there, though its discovery reaches none either;
    // the third has no address saved, and its discovery reaches both devices.
    ASSERT_TRUE (folders.SaveInstanceDevice ("2", secondAddress, second->Config().serial));
    auto& slave = MakeProcessor (false);
    auto& third = MakeProcessor (true);
    auto& thirdData = third.GetGlobalData();

    // Each links by itself and publishes its device, so no master counts it as free.
    ASSERT_TRUE (PumpUntil ([&] { return ConnectedTo (slave, secondAddress) && slave.IsDeviceMessageSeen(); }));
    ASSERT_TRUE (PumpUntil ([&] { return thirdData.deviceConnected.load() && third.IsDeviceMessageSeen(); }));
    const auto thirdDevice = thirdData.GetDeviceIp();
    EXPECT_TRUE (thirdDevice == firstAddress || thirdDevice == secondAddress) << thirdDevice;
    ASSERT_TRUE (PumpUntil (
        [&]
        {
            const auto inUse = InstanceMailbox::Get().GetAddressesInUse();
            return std::count (inUse.begin(), inUse.end(), secondAddress) > 0 &&
                   std::count (inUse.begin(), inUse.end(), thirdDevice) > 0;
        }));
    EXPECT_EQ (juce::File (folders.InstanceFolder ("3").getChildFile ("IP.txt")).loadFileAsString().toStdString(),
               thirdDevice);

    // The master, offered nothing by nobody, stays without a device.
    EXPECT_FALSE (masterData.deviceConnected.load());
    EXPECT_FALSE (slave.GetGlobalData().deviceSearchPending.load());
    EXPECT_FALSE (thirdData.deviceSearchPending.load());
}
} // namespace
} // namespace broadcast_test
