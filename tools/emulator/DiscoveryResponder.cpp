/*
 * Runs one thread that polls both discovery sockets in 50 ms slices, keeps only datagrams sent to
 * this device, logs them and queues a reply to each exact greeting. Every reply passes through the
 * pending list with a due time, so the double and late faults share one send path with normal
 * replies; SendDue runs after every poll slice and after every answer. The fault is loaded from a
 * shared atomic at each answer, so a test can switch it while the thread runs. Start opens the
 * wildcard socket before the device's own one; Stop joins the thread before closing them, so the
 * thread never polls a closed descriptor.
 */
#include "DiscoveryResponder.h"

#include "DeviceTexts.h"
#include "Sockets.h"

#include <algorithm>
#include <cstring>

namespace emulator
{
namespace
{
// Bounds how long Stop waits for the thread to see the flag, and how far past its due time a
// delayed reply can go out.
constexpr int pollSliceMs = 50;
constexpr std::size_t datagramLimit = 2048;
} // namespace

DiscoveryResponder::DiscoveryResponder (Settings settings, TrafficLog& log, const std::atomic<DiscoveryFault>& fault,
                                        std::function<std::string()> currentSerial)
    : settings (std::move (settings)),
      broadcastAddresses (this->settings.networks.BroadcastAddressesOf (this->settings.ownAddress)), log (log),
      fault (fault), currentSerial (std::move (currentSerial))
{
}

DiscoveryResponder::~DiscoveryResponder() { Stop(); }

bool DiscoveryResponder::Start (std::string& error)
{
    in_addr any {};
    any.s_addr = htonl (INADDR_ANY);
    // The wildcard socket must report each datagram's destination address; without that,
    // broadcasts for other networks could not be told apart, so Start fails and releases it.
    wildcardSocket = OpenUdpSocket (any, greetingPort, true, error);
    if (! wildcardSocket.IsValid())
        return false;
    if (! ReportDestinations (wildcardSocket.Get()))
    {
        error = "IP_PKTINFO: " + SocketErrorText (LastSocketError());
        wildcardSocket.Reset();
        return false;
    }
    ownSocket = OpenUdpSocket (settings.ownAddress, greetingPort, true, error);
    if (! ownSocket.IsValid())
    {
        wildcardSocket.Reset();
        return false;
    }
    // Reset here so a Start after Stop runs the loop again.
    stopRequested = false;
    thread = std::thread ([this] { Run(); });
    return true;
}

void DiscoveryResponder::Stop()
{
    // The thread sees the flag within one poll slice; entries not yet due are then dropped by the
    // clear below.
    stopRequested = true;
    if (thread.joinable())
        thread.join();
    pending.clear();
    wildcardSocket.Reset();
    ownSocket.Reset();
}

void DiscoveryResponder::Run()
{
    while (! stopRequested)
    {
        // Both sockets are checked in every slice, since both may be readable at once.
        PollEntry watched[2] = { Watch (wildcardSocket.Get(), POLLIN), Watch (ownSocket.Get(), POLLIN) };
        PollSockets (watched, 2, pollSliceMs);
        if ((watched[0].revents & POLLIN) != 0)
            ReceiveOnWildcard();
        if ((watched[1].revents & POLLIN) != 0)
            ReceiveOnOwn();
        SendDue();
    }
}

void DiscoveryResponder::ReceiveOnWildcard()
{
    char buffer[datagramLimit];
    sockaddr_in sender {};
    in_addr destination {};
    bool destinationKnown = false;
    const auto count =
        ReceiveWithDestination (wildcardSocket.Get(), buffer, sizeof (buffer), sender, destination, destinationKnown);
    if (count < 0)
        return;

    // A datagram whose destination cannot be read is treated as meant for another device and
    // neither logged nor answered.
    const bool addressedToDevice = destinationKnown && IsAddressedToDevice (destination);
    Consider (std::string (buffer, static_cast<std::size_t> (count)), sender.sin_addr, addressedToDevice);
}

void DiscoveryResponder::ReceiveOnOwn()
{
    char buffer[datagramLimit];
    sockaddr_in sender {};
    const auto count = ReceiveDatagram (ownSocket.Get(), buffer, sizeof (buffer), sender);
    // Datagrams on this socket were sent to the device's own address, so they always count as
    // addressed.
    if (count >= 0)
        Consider (std::string (buffer, static_cast<std::size_t> (count)), sender.sin_addr, true);
}

bool DiscoveryResponder::IsAddressedToDevice (in_addr destination) const
{
    // Besides the subnet broadcasts of its own network, the device accepts its own address and the
    // limited broadcast 255.255.255.255.
    if (destination.s_addr == settings.ownAddress.s_addr || destination.s_addr == htonl (INADDR_BROADCAST))
        return true;
    return std::any_of (broadcastAddresses.begin(), broadcastAddresses.end(),
                        [&] (const in_addr& broadcast) { return broadcast.s_addr == destination.s_addr; });
}

void DiscoveryResponder::Consider (const std::string& datagram, in_addr sender, bool addressedToDevice)
{
    // Greetings meant for another network arrive here too; the devices there answer them.
    if (! addressedToDevice)
        return;
    // Every addressed datagram is logged whatever it contains, so Greetings also lists datagrams
    // that are not greetings.
    log.AddDiscoveryDatagram (datagram);
    // Never answer into a network that is not a test's own, whatever reached the socket.
    if (datagram == discoveryGreeting && settings.networks.MaySendTo (sender))
        Answer (sender);
}

void DiscoveryResponder::Answer (in_addr sender)
{
    const auto now = std::chrono::steady_clock::now();
    // The serial is fetched at every answer, so SetDiscoverySerial takes effect from the next
    // greeting.
    const auto reply = DiscoveryReply (currentSerial(), settings.shortName);
    switch (fault.load())
    {
        case DiscoveryFault::noReply:
            return;
        case DiscoveryFault::doubleReply:
            // Two equal entries with the same due time, so both leave in the same SendDue, one
            // after the other.
            pending.push_back ({ sender, reply, now });
            pending.push_back ({ sender, reply, now });
            break;
        case DiscoveryFault::lateReply:
            // Goes out in the first SendDue at or after the due time, up to one poll slice late.
            pending.push_back ({ sender, reply, now + settings.lateReplyDelay });
            break;
        case DiscoveryFault::malformedReply:
            pending.push_back ({ sender, MalformedDiscoveryReply (currentSerial(), settings.shortName), now });
            break;
        case DiscoveryFault::none:
            pending.push_back ({ sender, reply, now });
            break;
    }
    // Sends entries already due at once, so a normal reply does not wait for the next poll slice.
    SendDue();
}

void DiscoveryResponder::SendDue()
{
    const auto now = std::chrono::steady_clock::now();
    // stable_partition moves the due entries to the back while keeping their order, so queued
    // replies leave in the order they were added. Each is sent from the device's own socket to
    // port 4028 and removed whether or not the send succeeds.
    auto due =
        std::stable_partition (pending.begin(), pending.end(), [&] (const Pending& item) { return item.due > now; });
    for (auto item = due; item != pending.end(); ++item)
        SendDatagram (ownSocket.Get(), item->text, item->to, replyPort);
    pending.erase (due, pending.end());
}
} // namespace emulator
