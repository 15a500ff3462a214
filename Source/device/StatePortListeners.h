#pragma once

#include <map>
#include <memory>
#include <mutex>

class DeviceMessageInbox;
class PortListener;

// The state-port sockets of the process. Units of one model send to the same port,
// and several instances may follow one unit, so each port has one socket and one
// receiving thread for as long as any inbox listens on it; every datagram goes to
// every inbox of the port, which keeps only its own device's messages.
class StatePortListeners
{
public:
    // Listening lasts as long as the subscription; the last one of a port closes its
    // socket before its destructor returns.
    class Subscription
    {
    public:
        ~Subscription();
        int Port() const noexcept { return port; }

    private:
        friend class StatePortListeners;
        Subscription (StatePortListeners& owner, int port, DeviceMessageInbox& inbox);

        StatePortListeners& owner;
        const int port;
        DeviceMessageInbox& inbox;

        Subscription (const Subscription&) = delete;
        Subscription& operator= (const Subscription&) = delete;
    };

    static StatePortListeners& Shared();

    StatePortListeners();
    ~StatePortListeners();

    // Nothing when the port is out of range or cannot be bound (another process or
    // module holds it); the caller may try again later.
    std::unique_ptr<Subscription> Listen (int port, DeviceMessageInbox& inbox);

    // Ports with an open socket.
    bool IsListening (int port) const;

private:
    void leave (int port, DeviceMessageInbox& inbox);

    mutable std::mutex lock;
    std::map<int, std::unique_ptr<PortListener>> listeners;

    StatePortListeners (const StatePortListeners&) = delete;
    StatePortListeners& operator= (const StatePortListeners&) = delete;
};
