#include "device/PortListener.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "device/Broadcast.h"
#include "device/DeviceMessageInbox.h"
#include "device/DiscoveryReply.h"

namespace
{
// Only guards against a datagram that was announced and then dropped (a bad checksum).
constexpr int receiveTimeoutMs = 50;
// A failing wait must not turn the thread into a busy loop; a stop then waits this long.
constexpr int failedWaitPauseMs = 50;
} // namespace

std::unique_ptr<PortListener> PortListener::Open (int port)
{
    std::unique_ptr<PortListener> listener (new PortListener());
    if (! listener->start (port))
        return nullptr;
    return listener;
}

bool PortListener::start (int port)
{
    if (! socket.IsOpen() || ! stop.IsOpen() || ! socket.SetReceiveTimeout (receiveTimeoutMs) ||
        socket.Bind (port) != UdpSocket::BindResult::ok)
        return false;

    try
    {
        thread = std::thread ([this] { run(); });
    }
    catch (const std::system_error&)
    {
        return false;
    }
    return true;
}

PortListener::~PortListener()
{
    stop.Raise();
    if (thread.joinable())
        thread.join();
}

void PortListener::Add (DeviceMessageInbox& inbox)
{
    const std::lock_guard<std::mutex> guard (inboxLock);
    if (std::find (inboxes.begin(), inboxes.end(), &inbox) == inboxes.end())
        inboxes.push_back (&inbox);
}

void PortListener::Remove (DeviceMessageInbox& inbox)
{
    const std::lock_guard<std::mutex> guard (inboxLock);
    inboxes.erase (std::remove (inboxes.begin(), inboxes.end(), &inbox), inboxes.end());
}

bool PortListener::HasInboxes() const
{
    const std::lock_guard<std::mutex> guard (inboxLock);
    return ! inboxes.empty();
}

void PortListener::run()
{
    for (;;)
    {
        switch (socket.WaitReadableOrWoken (stop, -1))
        {
            case UdpSocket::WaitResult::woken:
                return;
            case UdpSocket::WaitResult::readable:
                deliverNext();
                break;
            case UdpSocket::WaitResult::timedOut:
                break;
            case UdpSocket::WaitResult::failed:
                std::this_thread::sleep_for (std::chrono::milliseconds (failedWaitPauseMs));
                break;
        }
    }
}

void PortListener::deliverNext()
{
    // Longer datagrams are taken off the queue and dropped, never cut.
    const auto datagram = socket.Receive (Broadcast::maxMessageBytes);
    if (datagram.status != UdpSocket::ReceiveStatus::ok)
        return;

    // The same rule as for discovery replies: the text ends at the first zero byte.
    auto text = DiscoveryReply::TextOf (datagram.bytes);
    if (text.empty())
        return;

    const auto sender = DiscoveryReply::DottedText (datagram.sender);
    const std::lock_guard<std::mutex> guard (inboxLock);
    for (auto* inbox : inboxes)
        inbox->Offer (sender, text);
}
