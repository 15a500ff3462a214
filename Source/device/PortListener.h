#pragma once

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/UdpSocket.h"
#include "platform/WakeEvent.h"

class DeviceMessageInbox;

// One bound UDP port and the thread that reads it, handing the text of every datagram
// to each inbox that listens. The destructor ends the thread and closes the socket.
class PortListener
{
public:
    // Nothing when the socket cannot be bound or the thread not started.
    static std::unique_ptr<PortListener> Open (int port);
    ~PortListener();

    void Add (DeviceMessageInbox& inbox);
    void Remove (DeviceMessageInbox& inbox);
    bool HasInboxes() const;

private:
    PortListener() = default;
    bool start (int port);
    void run();
    void deliverNext();

    UdpSocket socket;
    WakeEvent stop;
    std::thread thread;

    mutable std::mutex inboxLock;
    std::vector<DeviceMessageInbox*> inboxes;

    PortListener (const PortListener&) = delete;
    PortListener& operator= (const PortListener&) = delete;
};
