#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/ModuleClock.h"
#include "core/WorkerThread.h"
#include "device/InstanceMailbox.h"

class GlobalData;
class GlobalSettings;
class SafeAndLoad;
class TCPIP;

// This instance's side of the mailbox that the instances of one module share. The
// first instance alive is the master and hands the devices its scan finds to the
// others; every later instance registers with it and takes an address from it, or,
// offered none, searches by itself as "Ok" with a typed address does. When
// the master goes, the live instance with the lowest number takes its work over on its
// next tick: it serves the master's slot, keeps the device list the others use, and
// finds its own device when it still waited for one.
//
// The timer serves this instance's slot on the message thread and never waits there:
// a reply that cannot land yet is sent on a later tick, and a registration or a request
// for addresses that must wait is taken out of the master's slot until it can be
// answered: both wait until the master's first device search, and the network scan
// that follows it, have ended, and a request also waits for every later scan. The
// three one-shot workers are owned here and joined by the destructor; every wait of
// theirs ends at shutdown.
class PluginCommunication
{
public:
    enum MessageCode
    {
        messageRegister = 1,
        messageAccepted = 11,
        messageSendAddresses = 3,
        messageSendAddressesAgain = 4,
        messageFreeAddresses = 13,
        messageNoFreeAddress = 23,
        messageAddressTaken = 5,
        messageAcknowledged = 15
    };

    PluginCommunication (GlobalData* globalData, TCPIP* tcpip, SafeAndLoad* safeAndLoad,
                         const GlobalSettings* globalSettings);
    ~PluginCommunication();

    // The mailbox tick, every 20 ms on the message thread.
    void timerCallback();

    // Posts code into receiver's slot if that slot is empty; false when it is not.
    bool SendMessage (int code, int receiver);
    void HandleMessage (int code, int sender);
    // The master's answer to a request for addresses; false when it must wait (the
    // master does not know the devices yet, a scan runs or the receiver's slot is
    // taken), and the request then keeps waiting.
    bool RequestedIp (int receiver);
    int Register();

    int GetInstanceNumber() const noexcept { return instanceNumber; }
    bool IsMaster() const { return InstanceMailbox::Get().IsMaster (instanceNumber); }
    // True while an offer of the master is being taken (the user may be choosing).
    bool IsTakingAddress() const { return receiveIpWorker.IsRunning(); }

    // Waits, at most for limit, until no worker of this instance runs: false when one
    // still runs (tests only).
    bool WaitForWorkersForTests (std::chrono::milliseconds limit = std::chrono::seconds (10)) const;

private:
    void delegatorSlaveRegister();
    void delegatorAcceptRegister();
    void delegatorReceiveIP (std::vector<std::string> offered);

    // The slot this instance reads: the master's for the master, its own otherwise.
    int Inbox() const;
    // Makes this instance the master in place of one that went.
    void TakeOver();
    void InheritDeviceLists();
    // The master's lists count as known once nothing that could change them runs or waits.
    void KeepDevicesKnown();
    void CopyDeviceList (bool master);
    // Asks the processor for this instance's own search: nobody offers it an address.
    void SearchByItself();
    // Posts into the master's slot; also true once this instance is the master itself,
    // whose worker then has nobody left to tell.
    bool PostToMaster (int code);
    // Raises GlobalData's instance count to number; never lowers it.
    void RaiseInstanceCount (int number);

    bool AcceptRegister (int sender);
    // Answers the registrations and requests for addresses that wait, oldest first;
    // those that cannot be answered yet keep their place.
    void ServeWaitingRequests();
    bool AnswerWaiting (const InstanceMailbox::Message& request);
    bool IpSelected (int sender);
    enum class Choice
    {
        chosen,    // the chosen address is in GlobalData's device address
        dismissed, // no device: declined, or the question went unanswered
        shutDown
    };
    // Shows the offered addresses through the editor's alert and waits for the answer.
    Choice AskUserToChoose (const std::vector<std::string>& offered, std::atomic<bool>& alertRequest);
    void ConnectTo (const std::string& address);

    // Polls the condition every pollMs until it holds; false when the instance shuts down first.
    bool WaitUntil (const std::function<bool()>& condition, std::chrono::milliseconds pollMs) const;
    bool ShuttingDown() const noexcept;
    void Log (int code, const std::string& text, int line, bool protocolFolder = false) const;

    std::atomic<bool> freeAddressesOffered { false };
    GlobalData* globalData;
    const GlobalSettings* globalSettings;
    TCPIP* tcpip;
    SafeAndLoad* safeAndLoad;
    std::mutex postLock;
    int instanceNumber = 0;
    std::atomic<bool> quit { false };

    WorkerThread slaveRegisterWorker;
    WorkerThread acceptRegisterWorker;
    WorkerThread receiveIpWorker;
    std::unique_ptr<ModuleClock::Subscription> ticks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginCommunication)
};
