#include "BroadcastTestSupport.h"

#include <set>

#include "core/QuellmarindovastrelProcessor.h"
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

    QuellmarindovastrelProcessor& MakeProcessor()
    {
        processors.push_back (std::make_unique<QuellmarindovastrelProcessor>());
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
TEST_F (InstanceSharing, AMasterThatFollowsOneThatWentOffersNoDeviceInUseAsFree)
{
    StartDevice (thirdAddress, "QM00004022", 4162);
    ASSERT_TRUE (folders.SaveInstanceDevice ("1", firstAddress, first->Config().serial));
    ASSERT_TRUE (folders.SaveInstanceDevice ("2", secondAddress, second->Config().serial));
    ASSERT_TRUE (folders.SaveInstanceDevice ("3", thirdAddress, "QM00004022"));

    // A master on the first device; the slaves return to the second and the third.
    auto* master = &MakeProcessor();
    ScanOnLoopback (*master);
    ASSERT_TRUE (PumpUntil (
        [&]
        {
            const auto& data = master->GetGlobalData();
            return ConnectedTo (*master, firstAddress) && data.discoveredCount.load() == 3 && data.checkerIdle.load();
        }));
    auto& slave = MakeProcessor();
    auto& third = MakeProcessor();
    ASSERT_TRUE (PumpUntil ([&] { return ConnectedTo (slave, secondAddress) && ConnectedTo (third, thirdAddress); }));
    ASSERT_TRUE (PumpUntil (
        [&]
        {
            const auto& data = master->GetGlobalData();
            return data.GetInstanceIp (2) == secondAddress && data.GetInstanceIp (3) == thirdAddress;
        }));

    // The master goes; the next instance is master and returns to the first device.
    processors.erase (processors.begin());
    master = &MakeProcessor();
    auto& masterData = master->GetGlobalData();
    ASSERT_TRUE (masterData.isMaster.load());
    ScanOnLoopback (*master);
    ASSERT_TRUE (PumpUntil (
        [&]
        {
            return ConnectedTo (*master, firstAddress) && masterData.discoveredCount.load() == 3 &&
                   masterData.checkerIdle.load();
        }));
    EXPECT_EQ (masterData.freeDeviceCount.load(), 0);

    // Every device is in use: the next slave is told so and asked, never handed one.
    auto& fourth = MakeProcessor();
    auto& fourthData = fourth.GetGlobalData();
    ASSERT_TRUE (PumpUntil ([&] { return fourthData.deviceDialogOpen.load() || fourthData.deviceConnected.load(); }));
    EXPECT_TRUE (fourthData.devicesOccupiedAlertRequest.load());
    EXPECT_FALSE (fourthData.chooseDeviceAlertRequest.load());
    EXPECT_FALSE (fourthData.deviceConnected.load());
    EXPECT_EQ (fourthData.broadcastDeviceCount.load(), 3);
    EXPECT_EQ (fourthData.GetInstanceIp (1), "");
}

TEST_F (InstanceSharing, AMasterThatFindsNoDeviceStillAnswersASlaveThatRegisteredDuringItsSearch)
{
    // No address saved, and the master's discovery reaches no device: its search ends
    // without one, and no scan follows. The slave registers while it searches.
    auto& master = MakeProcessor();
    auto& slave = MakeProcessor();
    auto& masterData = master.GetGlobalData();
    auto& slaveData = slave.GetGlobalData();

    // Offered nothing, the slave reports that it took nothing.
    ASSERT_TRUE (PumpUntil ([&] { return masterData.instanceCount.load() == 2; }));
    EXPECT_FALSE (masterData.deviceConnected.load());
    EXPECT_FALSE (masterData.checkerCreated.load());
    EXPECT_FALSE (slaveData.deviceConnected.load());
    EXPECT_EQ (masterData.GetInstanceIp (2), "");
}
} // namespace
} // namespace broadcast_test
