/*
 * Keeps one PortListener per state port in a map guarded by one mutex. Listen opens the socket on
 * a port's first subscription and adds the inbox to it. Each Subscription's destructor calls
 * leave, which removes its inbox and erases the listener, closing its socket, once no inbox is
 * left. Shared hands out one function-local static instance for the whole process.
 */
#include "device/StatePortListeners.h"

#include "device/DeviceMessageInbox.h"
#include "device/PortListener.h"

namespace
{
constexpr int largestPort = 65535;
} // namespace

StatePortListeners::Subscription::Subscription (StatePortListeners& listeners, int listenedPort,
                                                DeviceMessageInbox& listeningInbox)
    : owner (listeners), port (listenedPort), inbox (listeningInbox)
{
}

StatePortListeners::Subscription::~Subscription() { owner.leave (port, inbox); }

StatePortListeners& StatePortListeners::Shared()
{
    static StatePortListeners listeners;
    return listeners;
}

StatePortListeners::StatePortListeners() = default;
StatePortListeners::~StatePortListeners() = default;

std::unique_ptr<StatePortListeners::Subscription> StatePortListeners::Listen (int port, DeviceMessageInbox& inbox)
{
    // Only ports 1 to 65535 are accepted; zero, negative or larger values give no subscription.
    if (port <= 0 || port > largestPort)
        return nullptr;

    const std::lock_guard<std::mutex> guard (lock);
    // operator[] inserts an empty entry for a new port. When Open fails, that entry is erased
    // below, so IsListening does not report the port and a later Listen tries to bind again.
    auto& listener = listeners[port];
    if (listener == nullptr)
        listener = PortListener::Open (port);
    if (listener == nullptr)
    {
        listeners.erase (port);
        return nullptr;
    }

    // Add ignores an inbox that is already listed, so a port's inbox list has no duplicates.
    listener->Add (inbox);
    return std::unique_ptr<Subscription> (new Subscription (*this, port, inbox));
}

bool StatePortListeners::IsListening (int port) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return listeners.count (port) != 0;
}

void StatePortListeners::leave (int port, DeviceMessageInbox& inbox)
{
    // Closed under the lock, so a listen that follows finds the port free.
    const std::lock_guard<std::mutex> guard (lock);
    const auto found = listeners.find (port);
    if (found == listeners.end())
        return;

    found->second->Remove (inbox);
    if (! found->second->HasInboxes())
        listeners.erase (found);
}
