#pragma once

#include <cstdint>

// A signal that a thread blocked in UdpSocket::WaitReadable notices at once, so a
// listener can wait for datagrams without a time-out and still be stopped promptly.
// An eventfd on Linux; on Windows, whose socket wait takes sockets only, a UDP socket on
// loopback that sends itself a datagram.
class WakeEvent
{
public:
    WakeEvent();
    ~WakeEvent();

    bool IsOpen() const noexcept { return handle != invalidHandle; }

    // Stays raised: every later wait ends at once too.
    void Raise();

    std::intptr_t Handle() const noexcept { return handle; }

private:
    static constexpr std::intptr_t invalidHandle = -1;
    std::intptr_t handle = invalidHandle;

    WakeEvent (const WakeEvent&) = delete;
    WakeEvent& operator= (const WakeEvent&) = delete;
};
