#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TempFolders.h"
#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
#include "core/SafeAndLoad.h"
#include "device/InstanceMailbox.h"
#include "device/PluginCommunication.h"
#include "device/TCPIP.h"
#include "dialogs/DeviceChoice.h"

namespace
{
using Message = InstanceMailbox::Message;
using Addresses = std::vector<std::string>;

constexpr auto bound = std::chrono::seconds (10);

// One plug-in instance as far as the mailbox sees it: the objects the processor hands
// to its PluginCommunication, built in the processor's order and torn down in reverse.
struct Instance
{
    // As a master, one whose first device search and scan have ended unless told otherwise.
    explicit Instance (bool devicesKnown = true)
    {
        data.devicesKnown = devicesKnown;
        communication = std::make_unique<PluginCommunication> (&data, &tcpip, &files, &settings);
    }

    ~Instance() { Destroy(); }

    void Destroy()
    {
        data.SetPleaseExit();
        communication.reset();
    }

    int Number() const { return communication->GetInstanceNumber(); }
    void Tick() { communication->timerCallback(); }

    GlobalSettings settings;
    GlobalData data { settings };
    SafeAndLoad files { &data, &settings };
    TCPIP tcpip { &data, &files, &settings };
    std::unique_ptr<PluginCommunication> communication;
};

using Instances = std::vector<std::unique_ptr<Instance>>;

bool operator== (const Message& a, const Message& b) { return a.code == b.code && a.sender == b.sender; }

std::optional<Message> Slot (int number) { return InstanceMailbox::Get().Peek (number); }

bool SlotHolds (int number, Message expected)
{
    const auto message = Slot (number);
    return message.has_value() && *message == expected;
}

// Polls a condition that a worker makes true; no timer runs meanwhile.
bool WaitFor (const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (! condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

// The test thread is the message thread: it runs the instances' timers in a fixed
// order, as the host would, until the condition holds.
bool Pump (const std::vector<Instance*>& instances, const std::function<bool()>& condition,
           const std::function<void()>& eachPass = {})
{
    return WaitFor (
        [&]
        {
            for (auto* instance : instances)
                instance->Tick();
            if (eachPass)
                eachPass();
            return condition();
        });
}

// What waits for the master, oldest first, as (code, sender).
std::vector<std::pair<int, int>> Waiting()
{
    std::vector<std::pair<int, int>> waiting;
    for (const auto& message : InstanceMailbox::Get().GetWaitingRequests())
        waiting.emplace_back (message.code, message.sender);
    return waiting;
}

void PublishScan (GlobalData& data, const Addresses& found, const Addresses& free)
{
    DeviceScanResult scan;
    scan.discoveredCount = static_cast<int> (found.size());
    scan.foundIps = found;
    scan.foundSerials = Addresses (found.size(), "serial");
    scan.freeIps = free;
    data.PublishDeviceScan (scan);
}

// Stands in for the processor's pass and its search: takes a request for the instance's
// own search and ends the pending search as a search that found nothing does. False when
// none was asked for.
bool EndOwnSearchWithNothing (Instance& instance)
{
    if (! GlobalData::Take (instance.data.ownSearchRequest))
        return false;
    instance.data.SetDeviceFinderDone();
    return true;
}

// True when no worker of the instance runs right now.
bool Idle (const Instance& instance)
{
    return instance.communication->WaitForWorkersForTests (std::chrono::milliseconds (0));
}

// Runs a registration step by step up to the master's offer (code), left in the slot
// unless the slave's next tick is run too.
void StepToOffer (Instance& master, Instance& slave, int code = PluginCommunication::messageFreeAddresses,
                  bool take = true)
{
    const auto number = slave.Number();
    ASSERT_TRUE (WaitFor ([&] { return SlotHolds (1, { PluginCommunication::messageRegister, number }); }));
    master.Tick();
    slave.Tick();
    ASSERT_TRUE (WaitFor ([&] { return SlotHolds (1, { PluginCommunication::messageSendAddresses, number }); }));
    master.Tick();
    ASSERT_TRUE (SlotHolds (number, { code, 1 }));

    if (take)
    {
        slave.Tick();
        ASSERT_TRUE (InstanceMailbox::Get().IsEmpty (number));
    }
}

class InstanceMailboxTest : public TempFoldersTest
{
protected:
    void SetUp() override { InstanceMailbox::Get().ResetForTests(); }

    void TearDown() override
    {
        instances.clear();
        InstanceMailbox::Get().ResetForTests();
        TempFoldersTest::TearDown();
    }

    Instance& Add (bool devicesKnown = true)
    {
        instances.push_back (std::make_unique<Instance> (devicesKnown));
        return *instances.back();
    }

    std::vector<Instance*> All() const
    {
        std::vector<Instance*> all;
        for (const auto& instance : instances)
            if (instance != nullptr && instance->communication != nullptr)
                all.push_back (instance.get());
        return all;
    }

    // A slave is registered once the acknowledgement of the address it took was read: no
    // worker of it runs, and neither its slot nor the master's holds a message of its
    // registration (between the steps, one of the three always does).
    static bool Registered (const Instance& master, const Instance& slave)
    {
        const auto inMasterSlot = Slot (InstanceMailbox::masterSlot);
        return Idle (slave) && InstanceMailbox::Get().IsEmpty (slave.Number()) &&
               ! (inMasterSlot.has_value() && inMasterSlot->sender == slave.Number()) &&
               master.data.instanceCount.load() >= slave.Number();
    }

    void SaveAddress (int number, const std::string& address)
    {
        ASSERT_TRUE (WriteBytes (folders.InstanceFolder (juce::String (number)).getChildFile ("IP.txt"), address));
    }

    std::string LogText (const char* module) const { return folders.LogText (module); }

    Instances instances;
};

//==============================================================================
TEST_F (InstanceMailboxTest, FirstInstanceIsMasterAndLaterOnesAreSlavesWithTheirOwnNumbers)
{
    auto& master = Add();
    auto& slave = Add();
    auto& third = Add();

    EXPECT_EQ (master.Number(), 1);
    EXPECT_TRUE (master.data.isMaster.load());
    EXPECT_EQ (master.data.instanceCount.load(), 1);

    EXPECT_EQ (slave.Number(), 2);
    EXPECT_FALSE (slave.data.isMaster.load());
    EXPECT_EQ (slave.data.instanceNumber.load(), 2);
    EXPECT_EQ (slave.data.instanceCount.load(), 2);
    EXPECT_EQ (slave.files.GetInstanceFolder().getFileName(), "2");

    EXPECT_EQ (third.Number(), 3);
    EXPECT_EQ (third.data.instanceNumber.load(), 3);
    EXPECT_EQ (InstanceMailbox::Get().GetLiveCount(), 3);

    const auto log = LogText ("PluginCommunication");
    for (const auto* line : { "0:::Register me as: 1:::", "0:::Register me as: 2:::", "0:::Register me as: 3:::" })
        EXPECT_NE (log.find (line), std::string::npos) << line;
}

TEST_F (InstanceMailboxTest, RegistrationRunsMessageByMessageAndTheMasterRecordsTheAddress)
{
    auto& master = Add();
    PublishScan (master.data, { "10.0.0.4", "10.0.0.5" }, { "10.0.0.5" });
    auto& slave = Add();
    auto& mailbox = InstanceMailbox::Get();

    ASSERT_TRUE (WaitFor ([] { return SlotHolds (1, { PluginCommunication::messageRegister, 2 }); }));

    master.Tick();
    EXPECT_TRUE (mailbox.IsEmpty (1));
    EXPECT_TRUE (SlotHolds (2, { PluginCommunication::messageAccepted, 1 }));

    slave.Tick();
    ASSERT_TRUE (WaitFor ([] { return SlotHolds (1, { PluginCommunication::messageSendAddresses, 2 }); }));
    EXPECT_TRUE (mailbox.IsEmpty (2));

    master.Tick();
    EXPECT_TRUE (mailbox.IsEmpty (1));
    EXPECT_TRUE (SlotHolds (2, { PluginCommunication::messageFreeAddresses, 1 }));
    EXPECT_EQ (mailbox.GetOffer (2), Addresses ({ "10.0.0.5" }));

    slave.Tick();
    ASSERT_TRUE (WaitFor ([] { return SlotHolds (1, { PluginCommunication::messageAddressTaken, 2 }); }));
    EXPECT_TRUE (mailbox.GetOffer (2).empty());

    master.Tick();
    EXPECT_TRUE (SlotHolds (2, { PluginCommunication::messageAcknowledged, 1 }));
    EXPECT_EQ (master.data.GetInstanceIp (2), "10.0.0.5");
    EXPECT_EQ (master.data.instanceCount.load(), 2);
    EXPECT_EQ (mailbox.TakeHandOver (2), "");

    slave.Tick();
    EXPECT_TRUE (mailbox.IsEmpty (2));
    EXPECT_TRUE (WaitFor ([&slave] { return Idle (slave); }));

    // The single offered address is taken at once and the slave counts as connected.
    EXPECT_EQ (slave.tcpip.GetIp(), "10.0.0.5");
    EXPECT_EQ (slave.data.GetDeviceIp(), "10.0.0.5");
    EXPECT_TRUE (slave.data.deviceConnected.load());
    EXPECT_FALSE (slave.data.deviceSearchPending.load());
    EXPECT_EQ (ReadBytes (folders.InstanceFolder ("2").getChildFile ("IP.txt")), "10.0.0.5");
    EXPECT_FALSE (folders.InstanceFolder ("1").getChildFile ("IP.txt").exists());

    // The master's device list reaches the slave through the shared table.
    EXPECT_EQ (slave.data.discoveredCount.load(), 2);
    EXPECT_EQ (slave.data.GetDeviceListIp (1), "10.0.0.4");
    EXPECT_EQ (slave.data.GetDeviceListIp (2), "10.0.0.5");

    const auto log = LogText ("Quellmarindovastrel");
    EXPECT_NE (log.find ("1:::Accept Register:::"), std::string::npos);
    EXPECT_NE (log.find ("1:::IP's zur abgabe bereit, geht an : 2 Message num : 13:::"), std::string::npos);
    EXPECT_NE (log.find ("1:::IP Selected:::"), std::string::npos);
    EXPECT_NE (log.find ("35:::Me is master:::"), std::string::npos);
}

//==============================================================================
// What a slave takes from the master's offer, for each kind of offer.
struct OfferCase
{
    const char* name;
    Addresses found, free;
    std::string saved;      // the slave's "IP.txt", empty for none
    std::string userChoice; // the address the device-choice window applies
    std::string taken;      // what the slave hands over and the master records
    bool connected;
    bool chooseAlert, occupiedAlert;
};

class OfferTest : public InstanceMailboxTest, public ::testing::WithParamInterface<OfferCase>
{
};

TEST_P (OfferTest, SlaveTakesTheRightAddress)
{
    const auto& c = GetParam();
    auto& master = Add();
    master.data.SetInstanceIp (1, "10.0.0.1");
    if (! c.found.empty())
        PublishScan (master.data, c.found, c.free);
    if (! c.saved.empty())
        SaveAddress (2, c.saved);

    auto& slave = Add();

    // Stands in for the device-choice alert: the user's choice is answered as the alert
    // answers it; no choice closes the question without one.
    const auto user = [&]
    {
        if (! slave.data.deviceDialogOpen.load())
            return;
        if (c.userChoice.empty())
            DeviceChoice::LeaveUnconnected (slave.data);
        else
            DeviceChoice::Connect (slave.data, slave.tcpip, c.userChoice);
    };

    ASSERT_TRUE (Pump (
        All(), [&] { return Registered (master, slave); }, user));

    EXPECT_EQ (master.data.GetInstanceIp (2), c.taken);
    EXPECT_EQ (master.data.instanceCount.load(), 2);
    EXPECT_EQ (slave.data.deviceConnected.load(), c.connected);
    // Whatever it took, the slave's search is over: its window leads on, to the front
    // panel or to the address page. Offered nothing, it asks its processor for a search of
    // its own instead, which ends it.
    const bool offeredNothing = (c.free.empty() ? c.found : c.free).empty();
    EXPECT_EQ (slave.data.ownSearchRequest.load(), offeredNothing);
    EXPECT_EQ (slave.data.deviceSearchPending.load(), offeredNothing);
    EXPECT_EQ (slave.data.chooseDeviceAlertRequest.load(), c.chooseAlert);
    EXPECT_EQ (slave.data.devicesOccupiedAlertRequest.load(), c.occupiedAlert);

    if (c.taken.empty())
    {
        EXPECT_EQ (slave.tcpip.GetIp(), "");
        EXPECT_FALSE (folders.InstanceFolder ("2").getChildFile ("IP.txt").exists());
    }
    else
    {
        EXPECT_EQ (slave.tcpip.GetIp(), c.taken);
        EXPECT_EQ (ReadBytes (folders.InstanceFolder ("2").getChildFile ("IP.txt")), c.taken);
    }

    if (c.chooseAlert || c.occupiedAlert)
    {
        const auto count = slave.data.broadcastDeviceCount.load();
        ASSERT_EQ (count, static_cast<int> (c.free.empty() ? c.found.size() : c.free.size()));
        const auto& offered = c.free.empty() ? c.found : c.free;
        for (int i = 1; i <= count; ++i)
            EXPECT_EQ (slave.data.GetBroadcastIp (i), offered[static_cast<size_t> (i - 1)]);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Offers, OfferTest,
    ::testing::Values (
        OfferCase {
            "OneFreeAddress", { "10.0.0.1", "10.0.0.2" }, { "10.0.0.2" }, "", "", "10.0.0.2", true, false, false },
        OfferCase { "SavedAddressAmongTheFree",
                    { "10.0.0.1", "10.0.0.2", "10.0.0.3" },
                    { "10.0.0.2", "10.0.0.3" },
                    "10.0.0.3",
                    "",
                    "10.0.0.3",
                    true,
                    false,
                    false },
        OfferCase { "SavedAddressNotFreeSoTheUserChooses",
                    { "10.0.0.1", "10.0.0.2", "10.0.0.3" },
                    { "10.0.0.2", "10.0.0.3" },
                    "10.0.0.1",
                    "10.0.0.2",
                    "10.0.0.2",
                    true,
                    true,
                    false },
        // A question closed without a choice leaves the slave unconnected, and the master
        // records no address for it.
        OfferCase { "UserClosesTheChoiceUnanswered",
                    { "10.0.0.1", "10.0.0.2", "10.0.0.3" },
                    { "10.0.0.2", "10.0.0.3" },
                    "",
                    "",
                    "",
                    false,
                    true,
                    false },
        OfferCase {
            "UserClosesTheOccupiedQuestionUnanswered", { "10.0.0.1", "10.0.0.2" }, {}, "", "", "", false, false, true },
        // The master's search found no device, so no scan followed: offered nothing, the
        // slave searches by itself.
        OfferCase { "NothingFoundOffersNothing", {}, {}, "", "", "", false, false, false },
        OfferCase { "NothingFreeOneFound", { "10.0.0.1" }, {}, "", "", "10.0.0.1", true, false, false },
        OfferCase {
            "NothingFreeSeveralFound", { "10.0.0.1", "10.0.0.2" }, {}, "", "10.0.0.2", "10.0.0.2", true, false, true }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (InstanceMailboxTest, NoAddressOfferedMeansNoFreeMessageWithNothingAndAnEmptyRecord)
{
    auto& master = Add();
    auto& slave = Add();
    auto& mailbox = InstanceMailbox::Get();

    StepToOffer (master, slave, PluginCommunication::messageNoFreeAddress, false);
    EXPECT_TRUE (mailbox.GetOffer (2).empty());

    ASSERT_TRUE (Pump (All(), [&] { return Registered (master, slave); }));
    EXPECT_EQ (master.data.GetInstanceIps (2), Addresses ({ "", "" }));
    EXPECT_FALSE (slave.data.deviceConnected.load());
    // Offered nothing, it asks its processor for a search of its own, once; its window
    // waits for that search, not for the master.
    EXPECT_TRUE (slave.data.ownSearchRequest.load());
    EXPECT_TRUE (slave.data.deviceSearchPending.load());
    EXPECT_TRUE (EndOwnSearchWithNothing (slave));

    // Nothing asks again until somebody does: no offer, no request, no second search.
    for (int pass = 0; pass < 50; ++pass)
        for (auto* instance : All())
            instance->Tick();
    EXPECT_FALSE (slave.data.ownSearchRequest.load());
    EXPECT_TRUE (mailbox.IsEmpty (1));
    EXPECT_TRUE (mailbox.IsEmpty (2));
    EXPECT_TRUE (Waiting().empty());

    // "Ok" with empty fields asks the master again. It still knows nothing: the same
    // search follows, once.
    slave.data.deviceSearchPending = true;
    slave.data.slaveSearchRequest = true;
    ASSERT_TRUE (Pump (All(), [&] { return slave.data.ownSearchRequest.load() && Registered (master, slave); }));
    EXPECT_TRUE (slave.data.deviceSearchPending.load());
    EXPECT_TRUE (EndOwnSearchWithNothing (slave));

    // The next "Ok". The master has linked to the unit meanwhile and scanned: the one
    // device found is offered, though the master uses it, and taken as it was before;
    // no search follows.
    master.data.SetInstanceIp (1, "10.0.0.1");
    PublishScan (master.data, { "10.0.0.1" }, {});
    slave.data.deviceSearchPending = true;
    slave.data.slaveSearchRequest = true;
    ASSERT_TRUE (Pump (All(), [&] { return slave.data.deviceConnected.load() && Registered (master, slave); }));
    EXPECT_EQ (slave.tcpip.GetIp(), "10.0.0.1");
    EXPECT_FALSE (slave.data.deviceSearchPending.load());
    EXPECT_FALSE (slave.data.ownSearchRequest.load());
}

TEST_F (InstanceMailboxTest, AnOfferOfNothingLeavesASearchOfTheSlavesOwnRunning)
{
    auto& master = Add();
    auto& slave = Add();

    // The user typed an address into the slave's page, and its own search runs.
    slave.data.deviceFinderBusy = 1;
    ASSERT_TRUE (Pump (All(), [&] { return Registered (master, slave); }));
    EXPECT_TRUE (slave.data.deviceSearchPending.load());
    // That search is the one: no second is asked for.
    EXPECT_FALSE (slave.data.ownSearchRequest.load());
}

TEST_F (InstanceMailboxTest, SeveralSlavesOfferedNothingEachAskForOneSearch)
{
    auto& master = Add();
    for (int i = 0; i < 4; ++i)
        Add();

    const auto slaves = [this]
    {
        std::vector<Instance*> later;
        for (size_t i = 1; i < instances.size(); ++i)
            later.push_back (instances[i].get());
        return later;
    }();

    // The processors run each search asked for at once, and find nothing.
    std::map<int, int> searches;
    const auto processors = [&]
    {
        for (auto* slave : slaves)
            if (EndOwnSearchWithNothing (*slave))
                ++searches[slave->Number()];
    };
    ASSERT_TRUE (Pump (
        All(),
        [&] {
            return std::all_of (slaves.begin(), slaves.end(),
                                [&] (Instance* slave) { return Registered (master, *slave); });
        },
        processors));

    for (int pass = 0; pass < 50; ++pass)
    {
        for (auto* instance : All())
            instance->Tick();
        processors();
    }

    for (auto* slave : slaves)
    {
        EXPECT_EQ (searches[slave->Number()], 1) << "instance " << slave->Number();
        EXPECT_FALSE (slave->data.deviceSearchPending.load());
    }
    EXPECT_TRUE (Waiting().empty());
}

//==============================================================================
TEST_F (InstanceMailboxTest, UnknownCodeStaysInItsSlot)
{
    auto& master = Add();
    auto& mailbox = InstanceMailbox::Get();

    ASSERT_TRUE (mailbox.TryPost (7, 3, 1));
    for (int pass = 0; pass < 5; ++pass)
        master.Tick();

    EXPECT_TRUE (SlotHolds (1, { 7, 3 }));
    EXPECT_FALSE (mailbox.TryPost (PluginCommunication::messageRegister, 2, 1));
}

TEST_F (InstanceMailboxTest, MasterLeavesARequestInItsSlotWhileItCannotAnswer)
{
    auto& master = Add();
    PublishScan (master.data, { "10.0.0.1", "10.0.0.2" }, { "10.0.0.2" });
    auto& mailbox = InstanceMailbox::Get();

    // The slave's slot is taken: the registration waits in slot 1 instead of blocking the tick.
    ASSERT_TRUE (mailbox.TryPost (9, 5, 2));
    ASSERT_TRUE (mailbox.TryPost (PluginCommunication::messageRegister, 2, 1));
    master.Tick();
    master.Tick();
    EXPECT_TRUE (SlotHolds (1, { PluginCommunication::messageRegister, 2 }));
    EXPECT_TRUE (SlotHolds (2, { 9, 5 }));

    mailbox.Clear (2);
    master.Tick();
    EXPECT_TRUE (mailbox.IsEmpty (1));
    EXPECT_TRUE (SlotHolds (2, { PluginCommunication::messageAccepted, 1 }));
    mailbox.Clear (2);

    // A running scan defers the answer to a request for addresses, which waits aside.
    master.data.checkerIdle = false;
    ASSERT_TRUE (mailbox.TryPost (PluginCommunication::messageSendAddressesAgain, 2, 1));
    master.Tick();
    EXPECT_TRUE (mailbox.IsEmpty (1));
    EXPECT_TRUE (mailbox.IsEmpty (2));

    master.data.checkerIdle = true;
    master.Tick();
    EXPECT_TRUE (SlotHolds (2, { PluginCommunication::messageFreeAddresses, 1 }));
    EXPECT_EQ (mailbox.GetOffer (2), Addresses ({ "10.0.0.2" }));

    // So does one whose poster's slot is taken, until the slot is free.
    ASSERT_TRUE (mailbox.TryPost (PluginCommunication::messageSendAddresses, 2, 1));
    master.Tick();
    EXPECT_TRUE (mailbox.IsEmpty (1));
    EXPECT_EQ (mailbox.GetOffer (2), Addresses ({ "10.0.0.2" }));
    mailbox.Clear (2);
    mailbox.ClearOffer (2);
    master.Tick();
    EXPECT_TRUE (SlotHolds (2, { PluginCommunication::messageFreeAddresses, 1 }));
    EXPECT_EQ (mailbox.GetOffer (2), Addresses ({ "10.0.0.2" }));
    mailbox.Clear (2);

    // The acknowledgement waits the same way, and the address is recorded once it lands.
    ASSERT_TRUE (mailbox.TryPost (9, 5, 2));
    ASSERT_TRUE (mailbox.TryPostHandOver (PluginCommunication::messageAddressTaken, 2, 1, "10.0.0.2"));
    master.Tick();
    EXPECT_TRUE (SlotHolds (1, { PluginCommunication::messageAddressTaken, 2 }));
    mailbox.Clear (2);
    master.Tick();
    EXPECT_TRUE (SlotHolds (2, { PluginCommunication::messageAcknowledged, 1 }));
    EXPECT_EQ (master.data.GetInstanceIp (2), "10.0.0.2");
}

TEST_F (InstanceMailboxTest, RequestsHeldByAScanWaitAsideAndAreAnsweredInOrderAfterIt)
{
    auto& master = Add();
    auto& first = Add();
    auto& second = Add();
    ASSERT_TRUE (Pump (All(), [&] { return Registered (master, first) && Registered (master, second); }));
    auto& mailbox = InstanceMailbox::Get();

    const auto earlierLines = LogText ("Quellmarindovastrel").size();
    const auto newLines = [&] { return LogText ("Quellmarindovastrel").substr (earlierLines); };

    // The scan has begun and waits for a device search (or for the user behind it).
    master.data.checkerIdle = false;
    first.data.slaveSearchRequest = true;
    ASSERT_TRUE (Pump (All(), [&] { return ! first.data.slaveSearchRequest.load() && mailbox.IsEmpty (1); }));
    second.data.slaveSearchRequest = true;
    ASSERT_TRUE (Pump (All(), [&] { return ! second.data.slaveSearchRequest.load() && mailbox.IsEmpty (1); }));

    // A new slave still registers meanwhile; its own request waits behind the others.
    auto& third = Add();
    ASSERT_TRUE (Pump (All(),
                       [&]
                       {
                           const auto lines = newLines();
                           return lines.find ("1:::Accept Register:::") != std::string::npos &&
                                  lines.find ("0:::Accept Register Thread ended") != std::string::npos &&
                                  mailbox.IsEmpty (1);
                       }));
    for (const int slot : { 1, 2, 3, 4 })
        EXPECT_TRUE (mailbox.IsEmpty (slot)) << slot;
    EXPECT_EQ (newLines().find ("geht an"), std::string::npos);

    PublishScan (master.data, { "10.0.0.1", "10.0.0.2" }, {});
    master.data.checkerIdle = true;
    master.Tick();
    for (const int slot : { 2, 3, 4 })
    {
        EXPECT_TRUE (SlotHolds (slot, { PluginCommunication::messageNoFreeAddress, 1 })) << slot;
        EXPECT_EQ (mailbox.GetOffer (slot), Addresses ({ "10.0.0.1", "10.0.0.2" })) << slot;
    }

    const auto log = newLines();
    const auto answerTo = [&log] (int slave)
    { return log.find ("geht an : " + std::to_string (slave) + " Message num : 23"); };
    ASSERT_NE (answerTo (4), std::string::npos);
    EXPECT_LT (answerTo (2), answerTo (3));
    EXPECT_LT (answerTo (3), answerTo (4));

    // The occupied question is answered by each; every slave reports its choice.
    const auto user = [&]
    {
        for (auto* slave : { &first, &second, &third })
            if (slave->data.deviceDialogOpen.load())
            {
                slave->data.SetIP ("10.0.0.2");
                slave->data.deviceDialogOpen = false;
            }
    };
    ASSERT_TRUE (Pump (
        All(),
        [&]
        {
            return Registered (master, first) && Registered (master, second) && Registered (master, third) &&
                   master.data.GetInstanceIp (4) == "10.0.0.2";
        },
        user));
}

// A host that opens a project creates its instances together: the slaves register
// before the master's first search and scan have ended, and an answer then would offer
// them nothing.
TEST_F (InstanceMailboxTest, SlavesRegisteringBeforeTheMasterKnowsItsDevicesWaitAndTakeTheirSavedOnes)
{
    SaveAddress (2, "10.0.0.2");
    SaveAddress (3, "10.0.0.3");
    auto& master = Add (false);
    master.data.SetInstanceIp (1, "10.0.0.1");
    auto& mailbox = InstanceMailbox::Get();
    using Queue = std::vector<std::pair<int, int>>;

    auto& first = Add();
    ASSERT_TRUE (Pump (All(), [&] { return Waiting() == Queue { { 1, 2 } }; }));
    auto& second = Add();
    ASSERT_TRUE (Pump (All(), [&] { return Waiting() == Queue { { 1, 2 }, { 1, 3 } }; }));

    for (int pass = 0; pass < 10; ++pass)
        for (auto* instance : All())
            instance->Tick();
    for (const int slot : { 1, 2, 3 })
        EXPECT_TRUE (mailbox.IsEmpty (slot)) << slot;
    EXPECT_EQ (LogText ("Quellmarindovastrel").find ("Accept Register"), std::string::npos);

    // The search connected and the scan that followed it has ended.
    PublishScan (master.data, { "10.0.0.1", "10.0.0.2", "10.0.0.3" }, { "10.0.0.2", "10.0.0.3" });
    master.data.devicesKnown = true;
    master.Tick();
    EXPECT_TRUE (SlotHolds (2, { PluginCommunication::messageAccepted, 1 }));
    EXPECT_TRUE (SlotHolds (3, { PluginCommunication::messageAccepted, 1 }));
    EXPECT_TRUE (Waiting().empty());

    ASSERT_TRUE (Pump (All(), [&] { return Registered (master, first) && Registered (master, second); }));
    EXPECT_EQ (master.data.GetInstanceIps (3), Addresses ({ "10.0.0.1", "10.0.0.2", "10.0.0.3" }));
    EXPECT_EQ (first.tcpip.GetIp(), "10.0.0.2");
    EXPECT_EQ (second.tcpip.GetIp(), "10.0.0.3");
    for (auto* slave : { &first, &second })
    {
        EXPECT_TRUE (slave->data.deviceConnected.load());
        EXPECT_FALSE (slave->data.chooseDeviceAlertRequest.load());
    }
}

TEST_F (InstanceMailboxTest, WhatWaitsForTheMasterIsAnsweredInArrivalOrderOncePerKindAndPoster)
{
    auto& master = Add (false);
    auto& mailbox = InstanceMailbox::Get();

    // A registration of 3, then a request of 2 twice (the user pressed "Ok", then the
    // registration asked) and the registration of 3 again.
    for (const Message posted : { Message { PluginCommunication::messageRegister, 3 },
                                  Message { PluginCommunication::messageSendAddressesAgain, 2 },
                                  Message { PluginCommunication::messageSendAddresses, 2 },
                                  Message { PluginCommunication::messageRegister, 3 } })
    {
        ASSERT_TRUE (mailbox.TryPost (posted.code, posted.sender, 1));
        master.Tick();
        // The slot is free again at once for the others' messages.
        EXPECT_TRUE (mailbox.IsEmpty (1));
    }
    EXPECT_EQ (Waiting(), (std::vector<std::pair<int, int>> { { PluginCommunication::messageRegister, 3 },
                                                              { PluginCommunication::messageSendAddressesAgain, 2 } }));
    EXPECT_TRUE (mailbox.IsEmpty (2));
    EXPECT_TRUE (mailbox.IsEmpty (3));

    // The search found one device, which the master uses: nothing is free.
    PublishScan (master.data, { "10.0.0.1" }, {});
    master.data.devicesKnown = true;
    master.Tick();
    EXPECT_TRUE (SlotHolds (3, { PluginCommunication::messageAccepted, 1 }));
    EXPECT_TRUE (SlotHolds (2, { PluginCommunication::messageNoFreeAddress, 1 }));
    EXPECT_EQ (mailbox.GetOffer (2), Addresses ({ "10.0.0.1" }));
    EXPECT_TRUE (Waiting().empty());

    const auto log = LogText ("Quellmarindovastrel");
    const auto accepted = log.find ("1:::Accept Register:::");
    ASSERT_NE (accepted, std::string::npos);
    EXPECT_LT (accepted, log.find ("1:::IP's zur abgabe bereit, geht an : 2 Message num : 23:::"));
    // One acceptance for the registration that came twice.
    const std::string acceptedLine = "Accept Register:::";
    EXPECT_EQ (log.find (acceptedLine, log.find (acceptedLine) + acceptedLine.size()), std::string::npos);
}

TEST_F (InstanceMailboxTest, AWaitingRequestGoesWithItsInstance)
{
    auto& master = Add();
    auto& slave = Add();
    ASSERT_TRUE (Pump (All(), [&] { return Registered (master, slave); }));
    auto& mailbox = InstanceMailbox::Get();

    master.data.checkerIdle = false;
    slave.data.slaveSearchRequest = true;
    ASSERT_TRUE (Pump (All(), [&] { return ! slave.data.slaveSearchRequest.load() && mailbox.IsEmpty (1); }));
    slave.Destroy();

    // The next holder of the number must not find an answer it never asked for.
    master.data.checkerIdle = true;
    master.Tick();
    EXPECT_TRUE (mailbox.IsEmpty (2));
    EXPECT_TRUE (mailbox.GetOffer (2).empty());
}

TEST_F (InstanceMailboxTest, AReportNeverLowersTheMastersInstanceCount)
{
    auto& master = Add();
    auto& mailbox = InstanceMailbox::Get();

    ASSERT_TRUE (mailbox.TryPostHandOver (PluginCommunication::messageAddressTaken, 3, 1, "10.0.0.3"));
    master.Tick();
    ASSERT_TRUE (mailbox.TryPostHandOver (PluginCommunication::messageAddressTaken, 2, 1, "10.0.0.2"));
    master.Tick();

    EXPECT_EQ (master.data.instanceCount.load(), 3);
    EXPECT_EQ (master.data.GetInstanceIps (3), Addresses ({ "", "10.0.0.2", "10.0.0.3" }));
}

TEST_F (InstanceMailboxTest, ASlaveRequestIsPostedOnceSlotOneIsFree)
{
    auto& master = Add();
    auto& slave = Add();
    ASSERT_TRUE (Pump (All(), [&] { return Registered (master, slave); }));
    auto& mailbox = InstanceMailbox::Get();

    ASSERT_TRUE (mailbox.TryPost (9, 5, 1));
    slave.data.slaveSearchRequest = true;
    slave.Tick();
    EXPECT_TRUE (slave.data.slaveSearchRequest.load());
    EXPECT_TRUE (SlotHolds (1, { 9, 5 }));

    mailbox.Clear (1);
    slave.Tick();
    EXPECT_FALSE (slave.data.slaveSearchRequest.load());
    EXPECT_TRUE (SlotHolds (1, { PluginCommunication::messageSendAddressesAgain, 2 }));
}

//==============================================================================
TEST_F (InstanceMailboxTest, ThreeSlavesRegisteringAtOnceAllGetDistinctAddresses)
{
    const Addresses free { "10.0.0.2", "10.0.0.3", "10.0.0.4" };
    for (int number = 2; number <= 4; ++number)
        SaveAddress (number, free[static_cast<size_t> (number - 2)]);

    auto& master = Add();
    master.data.SetInstanceIp (1, "10.0.0.1");
    PublishScan (master.data, { "10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4" }, free);

    auto& a = Add();
    auto& b = Add();
    auto& c = Add();

    ASSERT_TRUE (
        Pump (All(), [&] { return Registered (master, a) && Registered (master, b) && Registered (master, c); }));

    EXPECT_EQ (master.data.GetInstanceIps (4), Addresses ({ "10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4" }));
    EXPECT_EQ (master.data.instanceCount.load(), 4);
    std::set<std::string> taken;
    for (auto* slave : { &a, &b, &c })
    {
        EXPECT_TRUE (slave->data.deviceConnected.load());
        taken.insert (slave->tcpip.GetIp());
    }
    EXPECT_EQ (taken, std::set<std::string> (free.begin(), free.end()));
}

TEST_F (InstanceMailboxTest, TwoSlavesAskingAtOnceKeepTheirOwnOffers)
{
    auto& master = Add();
    auto& first = Add();
    auto& second = Add();
    ASSERT_TRUE (Pump (All(), [&] { return Registered (master, first) && Registered (master, second); }));

    // Both ask (the editor's "Ok" with empty fields); the master answers each from a different scan.
    for (auto* slave : { &first, &second })
    {
        slave->data.deviceSearchPending = true;
        slave->data.slaveSearchRequest = true;
    }

    PublishScan (master.data, { "10.0.0.7" }, { "10.0.0.7" });
    first.Tick();
    master.Tick();
    ASSERT_TRUE (SlotHolds (2, { PluginCommunication::messageFreeAddresses, 1 }));

    PublishScan (master.data, { "10.0.0.8" }, { "10.0.0.8" });
    second.Tick();
    master.Tick();
    ASSERT_TRUE (SlotHolds (3, { PluginCommunication::messageFreeAddresses, 1 }));

    // The later offer is taken first; the earlier one is still the first slave's.
    second.Tick();
    first.Tick();
    ASSERT_TRUE (Pump (All(),
                       [&]
                       {
                           return master.data.GetInstanceIp (2) == "10.0.0.7" &&
                                  master.data.GetInstanceIp (3) == "10.0.0.8" && Idle (first) && Idle (second) &&
                                  InstanceMailbox::Get().IsEmpty (2) && InstanceMailbox::Get().IsEmpty (3);
                       }));
    EXPECT_EQ (first.tcpip.GetIp(), "10.0.0.7");
    EXPECT_EQ (second.tcpip.GetIp(), "10.0.0.8");
}

TEST_F (InstanceMailboxTest, OnlyOneReceiverRunsAndALaterOfferWaitsForIt)
{
    auto& master = Add();
    PublishScan (master.data, { "10.0.0.1", "10.0.0.2", "10.0.0.3" }, { "10.0.0.2", "10.0.0.3" });
    auto& slave = Add();

    ASSERT_TRUE (Pump (All(), [&] { return slave.data.deviceDialogOpen.load(); }));
    auto& mailbox = InstanceMailbox::Get();
    ASSERT_TRUE (mailbox.TryPostOffer (PluginCommunication::messageNoFreeAddress, 1, 2, { "10.0.0.9" }));

    for (int pass = 0; pass < 5; ++pass)
        slave.Tick();
    EXPECT_TRUE (SlotHolds (2, { PluginCommunication::messageNoFreeAddress, 1 }));
    EXPECT_EQ (mailbox.GetOffer (2), Addresses ({ "10.0.0.9" }));

    slave.data.SetIP ("10.0.0.3");
    slave.data.deviceDialogOpen = false;

    // The first receiver hands over the choice; then the waiting offer is taken.
    ASSERT_TRUE (Pump (All(), [&]
                       { return master.data.GetInstanceIp (2) == "10.0.0.9" && Idle (slave) && mailbox.IsEmpty (2); }));
    EXPECT_EQ (slave.tcpip.GetIp(), "10.0.0.9");
    EXPECT_NE (LogText ("Quellmarindovastrel").find ("1:::IP Selected:::"), std::string::npos);
}

//==============================================================================
TEST_F (InstanceMailboxTest, NumbersAreReusedOnlyWhenFreeAndOneOnlyOnceNobodyLives)
{
    Add();
    Add();
    Add();
    ASSERT_EQ (instances[2]->Number(), 3);

    instances[1].reset();
    EXPECT_EQ (Add().Number(), 2);
    EXPECT_FALSE (instances.back()->data.isMaster.load());

    // The master's number stays out of use while anybody lives: slot 1 is the master's.
    instances[0].reset();
    EXPECT_EQ (Add().Number(), 4);
    EXPECT_FALSE (instances.back()->data.isMaster.load());

    std::set<int> numbers;
    std::set<std::string> settingsFolders;
    for (auto* instance : All())
    {
        numbers.insert (instance->Number());
        settingsFolders.insert (instance->files.GetInstanceFolder().getFullPathName().toStdString());
    }
    EXPECT_EQ (numbers, std::set<int> ({ 2, 3, 4 }));
    EXPECT_EQ (settingsFolders.size(), 3u);

    instances.clear();
    EXPECT_EQ (Add().Number(), 1);
    EXPECT_TRUE (instances.back()->data.isMaster.load());
}

TEST_F (InstanceMailboxTest, WhenTheMasterGoesTheLowestLiveInstanceTakesOverAtOnce)
{
    SaveAddress (2, "10.0.0.2");
    SaveAddress (3, "10.0.0.3");
    auto& master = Add();
    master.data.SetInstanceIp (1, "10.0.0.1");
    PublishScan (master.data, { "10.0.0.1", "10.0.0.2", "10.0.0.3" }, { "10.0.0.2", "10.0.0.3" });
    auto& second = Add (false);
    auto& third = Add (false);
    ASSERT_TRUE (Pump (All(), [&] { return Registered (master, second) && Registered (master, third); }));
    ASSERT_EQ (second.tcpip.GetIp(), "10.0.0.2");
    ASSERT_EQ (third.tcpip.GetIp(), "10.0.0.3");

    // A fourth instance registers while the master scans; its request for addresses
    // waits, and the master goes before it answers.
    master.data.checkerIdle = false;
    auto& fourth = Add (false);
    EXPECT_EQ (fourth.Number(), 4);
    ASSERT_TRUE (Pump (All(), [&] { return Waiting() == std::vector<std::pair<int, int>> { { 3, 4 } }; }));
    master.Destroy();
    auto& mailbox = InstanceMailbox::Get();
    EXPECT_EQ (mailbox.GetMasterNumber(), 2);

    // The second takes over on its next tick and keeps its number and its own folder.
    second.Tick();
    EXPECT_TRUE (second.data.isMaster.load());
    EXPECT_EQ (second.Number(), 2);
    EXPECT_EQ (second.files.GetInstanceFolder().getFileName(), "2");
    EXPECT_EQ (second.data.instanceCount.load(), 4);
    // It was connected: no search of its own, and its first scan makes its lists known.
    EXPECT_FALSE (second.data.masterSearchRequest.load());
    EXPECT_FALSE (second.data.devicesKnown.load());
    // Until that scan, the former master's list: only the device nobody uses now is free.
    EXPECT_EQ (second.data.freeDeviceCount.load(), 1);
    EXPECT_EQ (second.data.GetFreeDeviceIp (1), "10.0.0.1");

    // The request that waited is answered once the scan has ended.
    second.data.devicesKnown = true;
    ASSERT_TRUE (Pump (All(), [&] { return Registered (second, fourth); }));
    EXPECT_EQ (fourth.tcpip.GetIp(), "10.0.0.1");
    EXPECT_EQ (second.data.GetInstanceIp (4), "10.0.0.1");
    EXPECT_EQ (mailbox.GetDeviceList(), Addresses ({ "10.0.0.1", "10.0.0.2", "10.0.0.3" }));

    // A later instance registers with the new master, which never takes number 1 for it.
    auto& fifth = Add (false);
    EXPECT_EQ (fifth.Number(), 5);
    ASSERT_TRUE (Pump (All(), [&] { return fifth.data.deviceDialogOpen.load(); }));
    EXPECT_TRUE (fifth.data.devicesOccupiedAlertRequest.load());
    EXPECT_EQ (fifth.data.broadcastDeviceCount.load(), 3);
    DeviceChoice::LeaveUnconnected (fifth.data);
    ASSERT_TRUE (Pump (All(), [&] { return Registered (second, fifth); }));
}

TEST_F (InstanceMailboxTest, ASlaveThatWaitedForTheMasterThatWentSearchesItself)
{
    auto& master = Add (false);
    auto& slave = Add (false);
    // The master's first search still runs: the registration waits aside.
    ASSERT_TRUE (Pump (All(), [&] { return Waiting().size() == 1; }));

    master.Destroy();
    EXPECT_TRUE (Waiting().empty());
    slave.Tick();
    EXPECT_TRUE (slave.data.isMaster.load());
    EXPECT_TRUE (slave.data.masterSearchRequest.load());
    EXPECT_TRUE (slave.data.deviceSearchPending.load());
    EXPECT_TRUE (WaitFor ([&] { return Idle (slave); }));

    // Nobody answers a master: it never posts to itself, and its search ends it.
    for (int pass = 0; pass < 5; ++pass)
        slave.Tick();
    EXPECT_TRUE (InstanceMailbox::Get().IsEmpty (1));
    EXPECT_FALSE (slave.data.devicesKnown.load());
}

TEST_F (InstanceMailboxTest, ANewMasterOnTheAddressPageAnswersWithWhatItKnowsAtOnce)
{
    auto& master = Add();
    auto& second = Add();
    auto& third = Add();
    ASSERT_TRUE (Pump (All(), [&] { return Registered (master, second) && Registered (master, third); }));
    // Nothing was found: both searched by themselves, found nothing, and show the address page.
    ASSERT_TRUE (EndOwnSearchWithNothing (second));
    ASSERT_TRUE (EndOwnSearchWithNothing (third));
    ASSERT_FALSE (second.data.deviceSearchPending.load());

    // The former master's acceptance of a registration stays for its slave to go on with.
    auto& mailbox = InstanceMailbox::Get();
    master.Destroy();
    second.Tick();
    EXPECT_TRUE (second.data.isMaster.load());
    EXPECT_FALSE (second.data.masterSearchRequest.load());
    EXPECT_TRUE (second.data.devicesKnown.load());

    // The third's "Ok" with empty fields is answered by the new master, which knows no
    // device either: the third searches by itself again.
    third.data.deviceSearchPending = true;
    third.data.slaveSearchRequest = true;
    ASSERT_TRUE (Pump (All(), [&] { return Registered (second, third) && third.data.ownSearchRequest.load(); }));
    EXPECT_TRUE (mailbox.IsEmpty (1));
    EXPECT_FALSE (third.data.deviceConnected.load());
    EXPECT_TRUE (third.data.deviceSearchPending.load());
    EXPECT_NE (LogText ("Quellmarindovastrel").find ("35:::Me is master now, instance 2:::"), std::string::npos);
}

TEST_F (InstanceMailboxTest, TheLastInstanceLeavesEveryTableEmpty)
{
    auto& master = Add();
    Add();
    PublishScan (master.data, { "10.0.0.5" }, { "10.0.0.5" });
    master.Tick();
    auto& mailbox = InstanceMailbox::Get();
    ASSERT_TRUE (mailbox.TryPostOffer (9, 1, 5, { "10.0.0.5" }));

    instances.clear();
    EXPECT_EQ (mailbox.GetLiveCount(), 0);
    EXPECT_TRUE (mailbox.GetDeviceList().empty());
    EXPECT_TRUE (mailbox.GetOffer (5).empty());
    for (int slot = 0; slot <= InstanceMailbox::lastSlot; ++slot)
        EXPECT_TRUE (mailbox.IsEmpty (slot)) << slot;

    EXPECT_TRUE (Add().data.isMaster.load());
}

TEST_F (InstanceMailboxTest, InstancesBeyondTheProtocolRunWithoutTheMailbox)
{
    for (int number = 1; number <= 100; ++number)
        Add();
    auto& mailbox = InstanceMailbox::Get();

    auto& twentieth = *instances[19];
    auto& hundredth = *instances[99];
    ASSERT_EQ (twentieth.Number(), 20);
    ASSERT_EQ (instances[98]->Number(), 99);
    ASSERT_EQ (hundredth.Number(), 100);
    EXPECT_EQ (hundredth.data.instanceNumber.load(), 100);
    EXPECT_EQ (hundredth.files.GetInstanceFolder().getFileName(), "100");

    // No registration was started, and the slot is never served.
    EXPECT_TRUE (Idle (twentieth));
    ASSERT_TRUE (mailbox.TryPost (PluginCommunication::messageAccepted, 1, 20));
    twentieth.Tick();
    EXPECT_TRUE (SlotHolds (20, { PluginCommunication::messageAccepted, 1 }));
    EXPECT_TRUE (Idle (twentieth));

    // Beyond the tables nothing is written.
    EXPECT_FALSE (mailbox.TryPost (PluginCommunication::messageAccepted, 1, 99));
    EXPECT_FALSE (mailbox.TryPostHandOver (PluginCommunication::messageAddressTaken, 99, 2, "10.0.0.9"));
    // Nobody offers it an address: it searches by itself at its start, and again on "Ok"
    // with empty fields, which has nobody to ask.
    EXPECT_TRUE (EndOwnSearchWithNothing (twentieth));
    EXPECT_TRUE (EndOwnSearchWithNothing (hundredth));
    hundredth.data.deviceSearchPending = true;
    hundredth.data.slaveSearchRequest = true;
    hundredth.Tick();
    EXPECT_FALSE (hundredth.data.slaveSearchRequest.load());
    EXPECT_TRUE (hundredth.data.ownSearchRequest.load());

    const auto log = LogText ("Quellmarindovastrel");
    EXPECT_NE (log.find ("Instance 20 runs without the mailbox"), std::string::npos);
    EXPECT_NE (log.find ("Instance 100 runs without the mailbox"), std::string::npos);
    EXPECT_EQ (log.find ("Instance 19 runs without the mailbox"), std::string::npos);
}

TEST_F (InstanceMailboxTest, MasterDropsMessagesFromInstancesOutsideTheProtocol)
{
    auto& master = Add();
    auto& mailbox = InstanceMailbox::Get();

    for (const int code : { PluginCommunication::messageRegister, PluginCommunication::messageSendAddresses,
                            PluginCommunication::messageAddressTaken })
    {
        ASSERT_TRUE (mailbox.TryPost (code, 25, 1));
        master.Tick();
        EXPECT_TRUE (mailbox.IsEmpty (1)) << code;
        EXPECT_TRUE (mailbox.IsEmpty (25)) << code;
    }
    EXPECT_EQ (master.data.instanceCount.load(), 1);
}

//==============================================================================
// An instance destroyed while its worker waits returns, and leaves nothing in its name.
struct WaitCase
{
    const char* name;
    bool blockSlotOne;   // the registration cannot post
    bool searchDone;     // the receiver waits for a new search
    bool raiseExitFirst; // the processor's way: the quit flag comes first
};

class ShutdownTest : public InstanceMailboxTest, public ::testing::WithParamInterface<WaitCase>
{
};

TEST_P (ShutdownTest, DestroyingAWaitingInstanceReturnsAndLeavesNoMessage)
{
    const auto& c = GetParam();
    auto& master = Add();
    PublishScan (master.data, { "10.0.0.1", "10.0.0.2", "10.0.0.3" }, { "10.0.0.2", "10.0.0.3" });
    auto& mailbox = InstanceMailbox::Get();

    if (c.blockSlotOne)
    {
        ASSERT_TRUE (mailbox.TryPost (9, 7, 1));
    }

    auto& slave = Add();

    if (c.blockSlotOne)
    {
        for (int pass = 0; pass < 3; ++pass)
            master.Tick();
    }
    else
    {
        if (c.searchDone)
            slave.data.deviceSearchPending = false;
        StepToOffer (master, slave);
        if (! c.searchDone)
        {
            ASSERT_TRUE (WaitFor ([&] { return slave.data.deviceDialogOpen.load(); }));
        }
    }

    EXPECT_FALSE (slave.communication->WaitForWorkersForTests (std::chrono::milliseconds (50)));

    if (c.raiseExitFirst)
        slave.data.SetPleaseExit();
    slave.communication.reset();

    for (int pass = 0; pass < 3; ++pass)
        master.Tick();
    EXPECT_EQ (SlotHolds (1, { 9, 7 }), c.blockSlotOne);
    EXPECT_EQ (mailbox.IsEmpty (1), ! c.blockSlotOne);
    EXPECT_TRUE (mailbox.IsEmpty (2));
    EXPECT_EQ (master.data.GetInstanceIp (2), "");
    EXPECT_EQ (mailbox.GetLiveCount(), 1);
}

INSTANTIATE_TEST_SUITE_P (Waits, ShutdownTest,
                          ::testing::Values (WaitCase { "RegistrationWaitsForSlotOne", true, false, false },
                                             WaitCase { "ReceiverWaitsForASearch", false, true, false },
                                             WaitCase { "ReceiverWaitsForTheDeviceDialog", false, false, false },
                                             WaitCase { "DialogWaitEndsOnTheExitFlag", false, false, true }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });
} // namespace
