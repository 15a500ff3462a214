#pragma once

#include <JuceHeader.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/DeviceMessageInbox.h"
#include "device/StatePortListeners.h"
#include "platform/NetworkAdapters.h"

class GlobalData;
class UdpSocket;

// UDP discovery of the devices on every adapter's network, and the receiver of the
// connected device's state messages.
//
// The results of the last discovery run are read by other threads while a run
// writes them, so they are only handed out as copies.
//
// The state port stays open from the first receive until the object goes or the
// device names another port; the instances of the process share one socket per port.
class Broadcast
{
public:
    static constexpr int maxDevices = 9;
    static constexpr int discoveryPort = 4028;
    static constexpr int greetingPort = 4029;
    static constexpr const char* greeting = "Ciao Mac ist hier";
    static constexpr std::size_t greetingLength = 17;
    static constexpr std::size_t maxReplyBytes = 512;
    static constexpr std::size_t maxMessageBytes = 2047;
    static constexpr int replyQuietMs = 1000;
    // A pass ends by this time even when datagrams never stop coming.
    static constexpr int defaultPassDeadlineMs = 4000;
    static constexpr int messageWaitMs = 50;
    // Another process may hold the discovery port for its own pass; the retries outlast
    // a pass that hears nothing for its quiet second.
    static constexpr int bindAttempts = 10;
    static constexpr int bindRetryMs = 250;

    // Results of BroadcastOnInterface.
    static constexpr int passFound = 1;
    static constexpr int passReceiveFailed = -5;
    static constexpr int passNoDevice = -6;
    static constexpr int passSocketFailed = 10;

    using Serials = std::array<juce::String, maxDevices + 1>;
    using Ips = std::array<std::string, maxDevices + 1>;
    using AdapterSource = std::function<std::vector<AdapterAddress>()>;

    // Entries 1 to count are the devices of the last run, in the order they answered;
    // entries above count still hold those of earlier runs.
    struct Results
    {
        int count = 0;
        Serials serials;
        Ips ips;
        std::string lastIp;
    };

    // onMessage sees each state message of the connected device as it arrives, on the
    // port's listener thread.
    Broadcast (const std::string& deviceShortName, GlobalData* globalData, DeviceMessageInbox::Arrival onMessage = {});
    ~Broadcast();

    // Tests give a fixed adapter list; the default asks the system.
    void SetAdapterSource (AdapterSource source);
    // Tests only: a longer deadline shows that the quit flag, not the deadline, ended a pass.
    void SetPassDeadlineForTests (int milliseconds) { passDeadlineMs = milliseconds; }

    // One discovery run over every adapter; always 1. Runs of all instances in the
    // process take turns. A reply counts only from the adapter's own network.
    int BroadcastToAllInterfaces();
    // The same, with a copy of what this run found, taken before the next run may start:
    // GetResults afterwards may already show a later run.
    int BroadcastToAllInterfaces (Results& found);

    // One discovery pass towards one broadcast address (host byte order); one of the
    // pass results above.
    int BroadcastOnInterface (std::uint32_t broadcastAddress);

    // One state message from the connected device, or an empty text after 50 ms or
    // once the quit flag is up. Listens on GlobalData::devicePort from the first call on.
    // The argument is not used: the sender is checked against the device address in
    // GlobalData.
    std::string ReceiveDeviceMessage (std::string deviceIp);
    // The same, with the message's reading; nothing where the above gives an empty text.
    std::optional<DeviceMessage> ReceiveStateMessage();
    // A message of the device that has come since the last receive, without waiting;
    // nothing when none has (or nothing listens yet).
    std::optional<DeviceMessage> TakeWaitingStateMessage();

    int GetFoundCount() const;
    Serials GetFoundSerials() const;
    Ips GetFoundIps() const;
    std::string GetLastFoundIp() const;
    Results GetResults() const;

private:
    // False when the quit flag rose while another run had the turn.
    bool waitForTurn (std::unique_lock<std::mutex>& turn) const;
    // Replies count only from senders for which the filter holds.
    using SenderFilter = std::function<bool (std::uint32_t sender)>;
    int runPass (std::uint32_t broadcastAddress, const SenderFilter& senderFilter);
    bool bindDiscoveryPort (UdpSocket& socket);
    void acceptReply (const std::string& datagram, std::uint32_t sender);
    bool listenOn (int port);
    bool quitRequested() const;
    bool sleepUnlessQuit (int milliseconds) const;
    void log (int code, const juce::String& text, int line) const;

    GlobalData* globalData;
    std::string deviceShortName;
    std::atomic<int> passDeadlineMs { defaultPassDeadlineMs };

    mutable std::mutex stateLock;
    AdapterSource adapterSource;
    Results results;

    DeviceMessageInbox inbox;
    std::mutex listenLock;
    std::unique_ptr<StatePortListeners::Subscription> listening;

    JUCE_DECLARE_NON_COPYABLE (Broadcast)
};
