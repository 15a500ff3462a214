/*
 * Discovery sends the greeting to each adapter's broadcast address from a socket bound to the
 * discovery port, and stores one entry per serial in results under stateLock. Runs of all
 * Broadcast objects in the process take turns on one static mutex, which they poll along with the
 * quit flag. State messages come through an inbox that a per-port listener, shared in the process,
 * fills.
 */
#include "device/Broadcast.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
#include "core/WriteLog.h"
#include "device/DiscoveryReply.h"
#include "platform/UdpSocket.h"

namespace
{
using Clock = std::chrono::steady_clock;

// How often a waiting pass looks at the quit flag.
constexpr int quitPollMs = 50;
// How often a run waiting for its turn tries to take it.
constexpr int turnPollMs = 10;

// Every instance of the process binds the one discovery port, and a device search and
// a network scan of one instance may start together.
// A plain mutex that waiters poll: a timed lock (try_lock_for) is built on
// pthread_mutex_clocklock, which GCC 12's thread checker does not see, so it took every
// unlock of the turn for an unlock of a free mutex.
std::mutex& discoveryTurn()
{
    // Built once, on first use, as one mutex for every Broadcast object in the process.
    static std::mutex turn;
    return turn;
}
} // namespace

// The inbox asks GlobalData for the device address on each call, so an address set later is the
// one senders are checked against.
Broadcast::Broadcast (const std::string& shortName, GlobalData* data, DeviceMessageInbox::Arrival onMessage)
    : globalData (data), deviceShortName (shortName), adapterSource (&NetworkAdapters::ListIPv4),
      inbox ([data] { return data != nullptr ? data->GetDeviceIp() : std::string(); }, std::move (onMessage))
{
}

Broadcast::~Broadcast()
{
    const std::lock_guard<std::mutex> lock (listenLock);
    listening.reset();
}

void Broadcast::SetAdapterSource (AdapterSource source)
{
    const std::lock_guard<std::mutex> lock (stateLock);
    // An empty function falls back to the system list.
    adapterSource = source ? std::move (source) : AdapterSource (&NetworkAdapters::ListIPv4);
}

int Broadcast::BroadcastToAllInterfaces()
{
    Results ignored;
    return BroadcastToAllInterfaces (ignored);
}

int Broadcast::BroadcastToAllInterfaces (Results& found)
{
    // A run that never had its turn found nothing.
    found = GetResults();
    // Count 0 over the earlier entries, as Results describes.
    found.count = 0;

    log (1, "Start Broadcast To All Interfaces", __LINE__);
    if (globalData != nullptr)
        globalData->broadcastRunning = true;

    // Not locked yet; the unique_lock unlocks on return only if waitForTurn took it.
    std::unique_lock<std::mutex> turn (discoveryTurn(), std::defer_lock);
    if (waitForTurn (turn))
    {
        AdapterSource source;
        {
            const std::lock_guard<std::mutex> lock (stateLock);
            // Only count is cleared; earlier entries stay until they are overwritten.
            results.count = 0;
            // Copied, so a SetAdapterSource call during the run does not replace the function
            // being called.
            source = adapterSource;
        }
        if (globalData != nullptr)
            globalData->broadcastDeviceCount = 0;

        for (const auto& adapter : source())
        {
            if (quitRequested())
                break;
            // A unit that answers a broadcast from another network could not be reached by
            // its address anyway.
            runPass (DiscoveryReply::BroadcastAddressOf (adapter.address, adapter.netmask, adapter.hasBroadcast),
                     [adapter] (std::uint32_t sender)
                     { return DiscoveryReply::InNetworkOf (adapter.address, adapter.netmask, sender); });
        }

        // Still under the turn: the next run would start by clearing the count.
        found = GetResults();
    }

    log (1, "Ended Broadcast To All Interfaces", __LINE__);
    if (globalData != nullptr)
        globalData->broadcastRunning = false;
    // This is 1 even when quit came before the turn.
    return 1;
}

int Broadcast::BroadcastOnInterface (std::uint32_t broadcastAddress)
{
    std::unique_lock<std::mutex> turn (discoveryTurn(), std::defer_lock);
    // Quit while waiting: the answer comes from the count the results hold now, which may be an
    // earlier run's.
    if (! waitForTurn (turn))
        return GetFoundCount() > 0 ? passFound : passNoDevice;

    return runPass (broadcastAddress, nullptr);
}

bool Broadcast::waitForTurn (std::unique_lock<std::mutex>& turn) const
{
    // Polled every 10 ms rather than taken with a blocking lock, so quit is seen between tries.
    while (! turn.try_lock())
    {
        if (quitRequested())
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (turnPollMs));
    }
    return true;
}

int Broadcast::runPass (std::uint32_t broadcastAddress, const SenderFilter& senderFilter)
{
    UdpSocket socket;
    // The receive time-out only guards against a datagram that was announced but
    // then dropped (a bad checksum); the waits below set the pace.
    if (! socket.IsOpen() || ! socket.EnableBroadcast() || ! socket.SetReceiveTimeout (quitPollMs))
    {
        log (10, "Discovery socket could not be set up", __LINE__);
        return passSocketFailed;
    }

    if (! bindDiscoveryPort (socket))
        return passSocketFailed;

    // The send's result is not checked; a failed send just means a quiet second with no replies.
    socket.SendTo (broadcastAddress, greetingPort, greeting, greetingLength);

    // Read once, so a changed deadline takes effect from the next pass.
    const auto deadline = Clock::now() + std::chrono::milliseconds (passDeadlineMs.load());
    // A pass ends 1000 ms after the last datagram, or after the start, but never after the
    // deadline: replies at 300 and 900 ms end it at 1900 ms, and a reply every 500 ms ends it at
    // 4000 ms.
    auto quietEnd = Clock::now() + std::chrono::milliseconds (replyQuietMs);

    while (! quitRequested())
    {
        const auto now = Clock::now();
        const auto end = std::min (quietEnd, deadline);
        if (now >= end)
            break;

        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (end - now).count();
        // duration_cast truncates, so 7.6 ms left reads as 7; waiting left + 1 = 8 avoids waking
        // just short of the end, and the 50 ms cap keeps the quit checks coming.
        const int ready = socket.WaitReadable (static_cast<int> (std::min<long long> (left + 1, quitPollMs)));
        if (ready < 0)
            return passReceiveFailed;
        if (ready == 0)
            continue;

        const auto datagram = socket.Receive (maxReplyBytes);
        if (datagram.status == UdpSocket::ReceiveStatus::failed)
            return passReceiveFailed;
        if (datagram.status == UdpSocket::ReceiveStatus::timedOut)
            continue;

        // Any datagram that arrives extends the quiet window, including one the filter drops.
        quietEnd = Clock::now() + std::chrono::milliseconds (replyQuietMs);
        if (datagram.status == UdpSocket::ReceiveStatus::ok && (! senderFilter || senderFilter (datagram.sender)))
            acceptReply (datagram.bytes, datagram.sender);
    }

    // count is the run's total, so after an earlier pass found a device this pass reports
    // passFound even if it heard nothing.
    return GetFoundCount() > 0 ? passFound : passNoDevice;
}

bool Broadcast::bindDiscoveryPort (UdpSocket& socket)
{
    // Only a busy port is retried: 10 attempts with 9 waits of 250 ms span 2250 ms, longer than a
    // silent pass's 1000 ms.
    for (int attempt = 1; attempt <= bindAttempts; ++attempt)
    {
        const auto bound = socket.Bind (discoveryPort);
        if (bound == UdpSocket::BindResult::ok)
            return true;

        if (bound == UdpSocket::BindResult::failed)
        {
            log (10, "Discovery socket could not bind port " + juce::String (discoveryPort), __LINE__);
            return false;
        }

        if (attempt < bindAttempts && ! sleepUnlessQuit (bindRetryMs))
            return false;
    }

    log (10,
         "Discovery port " + juce::String (discoveryPort) + " busy after " + juce::String (bindAttempts) +
             " attempts, interface skipped",
         __LINE__);
    return false;
}

void Broadcast::acceptReply (const std::string& datagram, std::uint32_t sender)
{
    const auto serialText = DiscoveryReply::SerialOf (DiscoveryReply::TextOf (datagram), deviceShortName);
    if (! serialText)
        return;

    const auto serial = juce::String::fromUTF8 (serialText->data(), static_cast<int> (serialText->size()));
    const auto ip = DiscoveryReply::DottedText (sender);

    int count = 0;
    {
        const std::lock_guard<std::mutex> lock (stateLock);
        // Entries start at 1 and slot 0 stays unused. A serial already listed is skipped, so a
        // device answering on two adapters keeps its first address.
        for (int i = 1; i <= results.count; ++i)
            if (results.serials[static_cast<std::size_t> (i)] == serial)
                return;

        if (results.count >= maxDevices)
            return;

        count = ++results.count;
        results.serials[static_cast<std::size_t> (count)] = serial;
        results.ips[static_cast<std::size_t> (count)] = ip;
        // With count 1, lastIp is the only device found.
        results.lastIp = ip;
    }

    if (globalData != nullptr)
    {
        globalData->SetBroadcastIp (count, ip);
        globalData->broadcastDeviceCount = count;
    }
}

std::string Broadcast::ReceiveDeviceMessage (std::string /*deviceIp*/)
{
    if (auto message = ReceiveStateMessage())
        return std::move (message->text);
    return {};
}

std::optional<DeviceMessage> Broadcast::ReceiveStateMessage()
{
    // The port is read on each call, and a new device port moves the listener to it.
    if (globalData == nullptr || ! listenOn (globalData->devicePort.load()))
        return std::nullopt;

    return inbox.TakeMessage (std::chrono::milliseconds (messageWaitMs), [this] { return quitRequested(); });
}

std::optional<DeviceMessage> Broadcast::TakeWaitingStateMessage()
{
    {
        const std::lock_guard<std::mutex> lock (listenLock);
        // This never starts listening, so before the first ReceiveStateMessage, or right after a
        // port change, it returns nothing.
        if (listening == nullptr || globalData == nullptr || listening->Port() != globalData->devicePort.load())
            return std::nullopt;
    }

    return inbox.TakeMessage (std::chrono::milliseconds (0), nullptr);
}

bool Broadcast::listenOn (int port)
{
    const std::lock_guard<std::mutex> lock (listenLock);
    if (listening != nullptr && listening->Port() == port)
        return true;

    // What came on the old port is of no use on the new one.
    listening.reset();
    inbox.Clear();

    // A port held elsewhere is tried again on the next receive.
    listening = StatePortListeners::Shared().Listen (port, inbox);
    return listening != nullptr;
}

int Broadcast::GetFoundCount() const
{
    const std::lock_guard<std::mutex> lock (stateLock);
    return results.count;
}

Broadcast::Serials Broadcast::GetFoundSerials() const
{
    const std::lock_guard<std::mutex> lock (stateLock);
    return results.serials;
}

Broadcast::Ips Broadcast::GetFoundIps() const
{
    const std::lock_guard<std::mutex> lock (stateLock);
    return results.ips;
}

std::string Broadcast::GetLastFoundIp() const
{
    const std::lock_guard<std::mutex> lock (stateLock);
    return results.lastIp;
}

// Count and entries are read under one lock; separate getters may mix two runs.
Broadcast::Results Broadcast::GetResults() const
{
    const std::lock_guard<std::mutex> lock (stateLock);
    return results;
}

bool Broadcast::quitRequested() const { return globalData != nullptr && globalData->pleaseExit.load(); }

bool Broadcast::sleepUnlessQuit (int milliseconds) const
{
    const auto end = Clock::now() + std::chrono::milliseconds (milliseconds);
    while (Clock::now() < end)
    {
        if (quitRequested())
            return false;
        // Sleeps in steps of at most 10 ms, so quit is noticed within about 10 ms; returns false
        // when quit came during the wait or right after it.
        std::this_thread::sleep_for (std::chrono::milliseconds (std::min (milliseconds, 10)));
    }
    return ! quitRequested();
}

void Broadcast::log (int code, const juce::String& text, int line) const
{
    const auto module = globalData != nullptr ? globalData->getGlobalSettings().GetProductName() : std::string();
    WriteLog (code, text, __FILE__, line, module);
}
