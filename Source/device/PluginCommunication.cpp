#include "device/PluginCommunication.h"

#include <algorithm>
#include <thread>

#include "core/Conversions.h"
#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
#include "core/SafeAndLoad.h"
#include "core/WriteLog.h"
#include "device/InstanceMailbox.h"
#include "device/MasterDeviceChecker.h"
#include "device/TCPIP.h"

namespace
{
constexpr int timerIntervalMs = 20;
// The tick of an instance that is alone in its module comes with the processor's passes.
constexpr int aloneIntervalMs = 40;
constexpr int registrationLogCode = 35;
const char* const protocolModule = "PluginCommunication";

// Sleeps taken in slices of this length, so a long poll interval still notices shutdown soon.
constexpr std::chrono::milliseconds quitCheckSlice { 5 };

static_assert (PluginCommunication::messageRegister == InstanceMailbox::registerCode);

bool Contains (const std::vector<std::string>& list, const std::string& text)
{
    return std::find (list.begin(), list.end(), text) != list.end();
}
} // namespace

PluginCommunication::PluginCommunication (GlobalData* data, TCPIP* client, SafeAndLoad* files,
                                          const GlobalSettings* settings)
    : globalData (data), globalSettings (settings), tcpip (client), safeAndLoad (files)
{
    const auto registration = InstanceMailbox::Get().Register();
    instanceNumber = registration.number;
    Log (0, "Register me as: " + IntToString (instanceNumber), __LINE__, true);

    ticks = ModuleClock::Subscribe (timerIntervalMs, [this] { timerCallback(); });
    if (ticks == nullptr)
        Log (registrationLogCode, "The mailbox clock could not be started", __LINE__, true);

    // A master that follows one that went has slaves with higher numbers already.
    globalData->instanceCount = registration.master ? registration.highestNumber : instanceNumber;
    Register();
}

PluginCommunication::~PluginCommunication()
{
    quit = true;
    ticks.reset();

    // Joined before the number is given back: no worker can post in this instance's
    // name once a new instance may hold the number.
    slaveRegisterWorker.Join();
    acceptRegisterWorker.Join();
    receiveIpWorker.Join();

    InstanceMailbox::Get().Unregister (instanceNumber);
}

int PluginCommunication::Register()
{
    auto& mailbox = InstanceMailbox::Get();
    Log (registrationLogCode, "Plugin Count ist : " + IntToString (mailbox.GetLiveCount()), __LINE__);

    if (IsMaster())
    {
        globalData->isMaster = true;
        globalData->masterSearchRequest = true;
        Log (registrationLogCode, "Me is master", __LINE__);
        return 1;
    }

    globalData->isMaster = false;
    globalData->instanceNumber = instanceNumber;

    if (safeAndLoad != nullptr)
        safeAndLoad->LoadFiles();

    if (! InstanceMailbox::TakesPart (instanceNumber))
    {
        Log (registrationLogCode, "Instance " + IntToString (instanceNumber) + " runs without the mailbox", __LINE__);
        // Nobody will offer it an address.
        SearchByItself();
        return 1;
    }

    slaveRegisterWorker.Start ([this] { delegatorSlaveRegister(); });
    return 1;
}

//==============================================================================
bool PluginCommunication::SendMessage (int code, int receiver)
{
    const std::lock_guard<std::mutex> guard (postLock);
    return InstanceMailbox::Get().TryPost (code, instanceNumber, receiver);
}

void PluginCommunication::timerCallback()
{
    // An instance on its way out serves nobody: the mailbox passes the master's work on
    // to the next one as this instance gives back its number.
    if (ShuttingDown())
        return;

    auto& mailbox = InstanceMailbox::Get();
    const bool master = IsMaster();

    if (master && ! globalData->isMaster.load())
        TakeOver();

    if (master || InstanceMailbox::TakesPart (instanceNumber))
        if (const auto message = mailbox.Peek (Inbox()))
            HandleMessage (message->code, message->sender);

    // Every live instance publishes the device it uses, so no master, this one or the
    // next, offers that device to another instance as free.
    mailbox.SetInstanceAddress (instanceNumber, globalData->GetInstanceIp (1));

    if (master)
    {
        ServeWaitingRequests();
        KeepDevicesKnown();
    }

    CopyDeviceList (master);

    // The request stays raised until it lands in the master's slot. A master asks nobody:
    // its own "Ok" searches. An instance outside the mailbox has nobody to ask: it searches
    // by itself.
    if (globalData->slaveSearchRequest.load())
    {
        if (master)
            globalData->slaveSearchRequest = false;
        else if (! InstanceMailbox::TakesPart (instanceNumber))
        {
            globalData->slaveSearchRequest = false;
            SearchByItself();
        }
        else if (SendMessage (messageSendAddressesAgain, InstanceMailbox::masterSlot))
            globalData->slaveSearchRequest = false;
    }

    // Alone in its module an instance has nobody to answer and nobody who reads what it
    // publishes, so its host need not wake for it every 20 ms; the next instance's
    // registration brings the 20 ms back within one tick.
    if (ticks != nullptr)
        ticks->SetPeriod (mailbox.GetLiveCount() > 1 ? timerIntervalMs : aloneIntervalMs);
}

void PluginCommunication::CopyDeviceList (bool master)
{
    auto& mailbox = InstanceMailbox::Get();

    // Until its first scan a master has no list of its own; the list an earlier master
    // left stays for the slaves' menus meanwhile.
    if (master && globalData->foundDeviceCount.load() > 0)
    {
        std::vector<std::string> devices;
        const auto count = std::min (globalData->discoveredCount.load(), InstanceMailbox::lastSlot);
        for (int i = 1; i <= count; ++i)
            devices.push_back (globalData->GetDeviceListIp (i));
        mailbox.SetDeviceList (devices);
    }
    else if (! master)
    {
        const auto devices = mailbox.GetDeviceList();
        for (size_t i = 0; i < devices.size(); ++i)
            globalData->SetDeviceListIp (static_cast<int> (i) + 1, devices[i]);
        globalData->discoveredCount = static_cast<int> (devices.size());
    }
}

int PluginCommunication::Inbox() const { return IsMaster() ? InstanceMailbox::masterSlot : instanceNumber; }

void PluginCommunication::TakeOver()
{
    auto& mailbox = InstanceMailbox::Get();
    Log (registrationLogCode, "Me is master now, instance " + IntToString (instanceNumber), __LINE__);

    // A master compares every live instance's address with what its scans find.
    RaiseInstanceCount (mailbox.GetHighestNumber());

    InheritDeviceLists();
    globalData->slaveSearchRequest = false;

    // Still waiting for the former master's answer, nobody else would ever find this
    // instance its device: it searches as a master does at its start. A search of its own
    // (running or asked for), an address being taken, a device or the address page all
    // lead on by themselves.
    const bool waitedForAnswer = globalData->deviceSearchPending.load() && ! globalData->deviceConnected.load() &&
                                 globalData->deviceFinderBusy.load() == 0 && ! receiveIpWorker.IsRunning() &&
                                 ! globalData->ownSearchRequest.load();
    if (waitedForAnswer)
        globalData->masterSearchRequest = true;

    globalData->isMaster = true;
}

void PluginCommunication::InheritDeviceLists()
{
    // The former master's last scan, as the slaves' menus show it, until this master's
    // own scan: a slave asking meanwhile is offered what is known, never a device in use.
    const auto devices = InstanceMailbox::Get().GetDeviceList();
    if (devices.empty())
        return;

    globalData->PublishDeviceScan (MasterDeviceChecker::MakeScanResult (
        devices, std::vector<std::string> (devices.size()), MasterDeviceChecker::AddressesInUse (*globalData)));
}

void PluginCommunication::KeepDevicesKnown()
{
    if (globalData->devicesKnown.load())
        return;

    // A connected master's scan makes its lists known. Without a device, once no search
    // runs, waits for an answer or is about to start, nothing will change them: a request
    // that waited for them would otherwise wait for good.
    if (globalData->deviceConnected.load() || globalData->deviceFinderBusy.load() != 0 ||
        globalData->deviceSearchPending.load() || globalData->masterSearchRequest.load() ||
        globalData->ownSearchRequest.load())
        return;

    globalData->devicesKnown = true;
}

void PluginCommunication::HandleMessage (int code, int sender)
{
    auto& mailbox = InstanceMailbox::Get();
    const InstanceMailbox::Message message { code, sender };
    const int inbox = Inbox();

    switch (code)
    {
        case messageRegister:
        case messageSendAddresses:
        case messageSendAddressesAgain:
        case messageAddressTaken:
            // An instance outside the protocol could never read the answer.
            if (! InstanceMailbox::TakesPart (sender))
            {
                mailbox.ClearIf (inbox, message);
                return;
            }
            break;
        default:
            break;
    }

    switch (code)
    {
        case messageRegister:
            // A slave that registers while the master does not yet know the devices would
            // be offered nothing and never ask again: its registration waits aside.
            if (! globalData->devicesKnown.load())
                mailbox.SetRequestAside (inbox, message);
            else if (AcceptRegister (sender))
                mailbox.ClearIf (inbox, message);
            break;

        case messageAccepted:
            if (acceptRegisterWorker.Start ([this] { delegatorAcceptRegister(); }))
                mailbox.ClearIf (inbox, message);
            break;

        case messageSendAddresses:
        case messageSendAddressesAgain:
            // Answered by the timer in arrival order, as soon as the master knows the
            // devices, no scan runs and the poster's slot is free; meanwhile the slot
            // takes the others' messages.
            mailbox.SetRequestAside (inbox, message);
            break;

        case messageFreeAddresses:
        case messageNoFreeAddress:
        {
            // One receiver at a time; the offer waits in the slot until the last one ended.
            if (receiveIpWorker.IsRunning())
                break;

            auto offered = mailbox.GetOffer (inbox);
            freeAddressesOffered = code == messageFreeAddresses;
            if (receiveIpWorker.Start ([this, offered] { delegatorReceiveIP (offered); }))
            {
                // While the slot is full, no new offer can land and be wiped here.
                mailbox.ClearOffer (inbox);
                mailbox.ClearIf (inbox, message);
            }
            break;
        }

        case messageAddressTaken:
            if (IpSelected (sender))
                mailbox.ClearIf (inbox, message);
            break;

        case messageAcknowledged:
            mailbox.ClearIf (inbox, message);
            break;

        default:
            break;
    }
}

void PluginCommunication::RaiseInstanceCount (int number)
{
    auto count = globalData->instanceCount.load();
    while (count < number && ! globalData->instanceCount.compare_exchange_weak (count, number))
    {
    }
}

bool PluginCommunication::PostToMaster (int code)
{
    return SendMessage (code, InstanceMailbox::masterSlot) || IsMaster();
}

bool PluginCommunication::AcceptRegister (int sender)
{
    if (! SendMessage (messageAccepted, sender))
        return false;

    Log (instanceNumber, "Accept Register", __LINE__);
    return true;
}

bool PluginCommunication::RequestedIp (int receiver)
{
    // Before the master's first search and scan its lists are empty, and a running scan
    // rewrites them; the request is answered after either.
    if (! globalData->devicesKnown.load() || ! globalData->checkerIdle.load())
        return false;

    const auto offer = globalData->GetDeviceOffer();
    const int code = offer.free ? messageFreeAddresses : messageNoFreeAddress;

    {
        const std::lock_guard<std::mutex> guard (postLock);
        if (! InstanceMailbox::Get().TryPostOffer (code, instanceNumber, receiver, offer.addresses))
            return false;
    }

    Log (instanceNumber,
         "IP's zur abgabe bereit, geht an : " + IntToString (receiver) + " Message num : " + IntToString (code),
         __LINE__);
    return true;
}

void PluginCommunication::ServeWaitingRequests()
{
    auto& mailbox = InstanceMailbox::Get();
    for (const auto& request : mailbox.GetWaitingRequests())
        if (AnswerWaiting (request))
            mailbox.RemoveWaitingRequest (request);
}

bool PluginCommunication::AnswerWaiting (const InstanceMailbox::Message& request)
{
    if (request.code == messageRegister)
        return globalData->devicesKnown.load() && AcceptRegister (request.sender);

    return RequestedIp (request.sender);
}

bool PluginCommunication::IpSelected (int sender)
{
    if (! SendMessage (messageAcknowledged, sender))
        return false;

    // A report never lowers the count: a later slave may have reported first.
    RaiseInstanceCount (sender);

    globalData->RecordInstanceIp (sender, InstanceMailbox::Get().TakeHandOver (sender));
    Log (instanceNumber, "IP Selected", __LINE__);
    return true;
}

//==============================================================================
void PluginCommunication::delegatorSlaveRegister()
{
    Log (0, "Slave Register Thread started", __LINE__);
    WaitUntil ([this] { return PostToMaster (messageRegister); }, std::chrono::milliseconds (10));
    Log (0, "Slave Register Thread ended", __LINE__);
}

void PluginCommunication::delegatorAcceptRegister()
{
    WaitUntil ([this] { return PostToMaster (messageSendAddresses); }, std::chrono::milliseconds (1000));
    Log (0, "Accept Register Thread ended", __LINE__);
}

void PluginCommunication::delegatorReceiveIP (std::vector<std::string> offered)
{
    Log (0, "Receive Ip Thread started", __LINE__);

    const auto ended = [this] { Log (0, "Receive Ip Thread ended", __LINE__); };
    std::string handOver;
    auto postPollInterval = std::chrono::milliseconds (10);

    if (freeAddressesOffered.load())
    {
        postPollInterval = std::chrono::milliseconds (1000);
        Log (0, "A IP ist free", __LINE__, true);

        if (! WaitUntil ([this] { return globalData->deviceSearchPending.load(); }, std::chrono::milliseconds (5)))
            return ended();

        if (safeAndLoad != nullptr)
            safeAndLoad->LoadFiles();

        const auto saved = globalData->GetDeviceIp();

        if (! saved.empty() && Contains (offered, saved))
        {
            Log (0, "Ip vorhangen und nu connected", __LINE__, true);
            handOver = saved;
            globalData->layoutRefreshRequest = true;
            ConnectTo (saved);
        }
        else if (offered.size() > 1)
        {
            const auto choice = AskUserToChoose (offered, globalData->chooseDeviceAlertRequest);
            if (choice == Choice::shutDown)
                return ended();

            // The answer has connected to the chosen device; this only aims the link. Without
            // a choice the master is told of no address, as when none was offered.
            if (choice == Choice::chosen)
            {
                handOver = globalData->GetDeviceIp();
                tcpip->SetIp (handOver);
            }
            globalData->SetDeviceFinderDone();
        }
        else if (offered.size() == 1)
        {
            handOver = offered.front();
            ConnectTo (handOver);
        }
        else
            SearchByItself();
    }
    else if (offered.size() > 1)
    {
        const auto choice = AskUserToChoose (offered, globalData->devicesOccupiedAlertRequest);
        if (choice == Choice::shutDown)
            return ended();

        if (choice == Choice::chosen)
        {
            handOver = globalData->GetDeviceIp();
            ConnectTo (handOver);
        }
        else
            globalData->SetDeviceFinderDone();
    }
    else if (offered.size() == 1)
    {
        handOver = offered.front();
        ConnectTo (handOver);
    }
    else
        SearchByItself();

    WaitUntil (
        [this, &handOver]
        {
            const std::lock_guard<std::mutex> guard (postLock);
            return InstanceMailbox::Get().TryPostHandOver (messageAddressTaken, instanceNumber,
                                                           InstanceMailbox::masterSlot, handOver) ||
                   IsMaster();
        },
        postPollInterval);

    ended();
}

PluginCommunication::Choice PluginCommunication::AskUserToChoose (const std::vector<std::string>& offered,
                                                                  std::atomic<bool>& alertRequest)
{
    for (size_t i = 0; i < offered.size(); ++i)
        globalData->SetBroadcastIp (static_cast<int> (i) + 1, offered[i]);

    globalData->broadcastDeviceCount = static_cast<int> (offered.size());
    globalData->deviceDialogDismissed = false;
    globalData->deviceDialogOpen = true;
    alertRequest = true;

    // The answer lowers the flag once the user's choice is in deviceIp, or once it has
    // marked the question dismissed.
    if (! WaitUntil ([this] { return ! globalData->deviceDialogOpen.load(); }, std::chrono::milliseconds (5)))
        return Choice::shutDown;

    return GlobalData::Take (globalData->deviceDialogDismissed) ? Choice::dismissed : Choice::chosen;
}

void PluginCommunication::SearchByItself()
{
    // Nobody knows a device for this instance. It searches by itself, once, as "Ok" with a
    // typed address does: its saved address, then discovery (the processor's pass runs the
    // search, and ends the pending search when it finds nothing, so the window shows the
    // address page). A search of its own that runs, or a device it found meanwhile, ends
    // the pending search instead. Each request follows an offer of nothing, which answers
    // one request of this instance (its registration or the user's "Ok"), or its start
    // outside the mailbox: no search repeats by itself.
    if (globalData->deviceFinderBusy.load() == 0 && ! globalData->deviceConnected.load())
        globalData->ownSearchRequest = true;
}

void PluginCommunication::ConnectTo (const std::string& address)
{
    globalData->SetIP (address);
    tcpip->SetIp (address);
    globalData->SetDeviceFinderDone();
    globalData->deviceViewRefreshRequest = true;
    globalData->deviceConnected = true;
}

//==============================================================================
bool PluginCommunication::WaitUntil (const std::function<bool()>& condition, std::chrono::milliseconds pollMs) const
{
    for (;;)
    {
        if (ShuttingDown())
            return false;
        if (condition())
            return true;

        for (auto slept = std::chrono::milliseconds (0); slept < pollMs; slept += quitCheckSlice)
        {
            if (ShuttingDown())
                return false;
            std::this_thread::sleep_for (std::min (quitCheckSlice, pollMs - slept));
        }
    }
}

bool PluginCommunication::ShuttingDown() const noexcept { return quit.load() || globalData->pleaseExit.load(); }

bool PluginCommunication::WaitForWorkersForTests (std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const auto busy = [this]
    { return slaveRegisterWorker.IsRunning() || acceptRegisterWorker.IsRunning() || receiveIpWorker.IsRunning(); };

    while (busy())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

void PluginCommunication::Log (int code, const std::string& text, int line, bool protocolFolder) const
{
    WriteLog (code, juce::String (text), __FILE__, line,
              protocolFolder ? std::string (protocolModule) : globalSettings->GetProductName());
}
