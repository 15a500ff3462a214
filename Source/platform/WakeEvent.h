#pragma once

// A signal that a thread blocked in UdpSocket::WaitReadable notices at once, so a
// listener can wait for datagrams without a time-out and still be stopped promptly.
class WakeEvent
{
public:
    WakeEvent();
    ~WakeEvent();

    bool IsOpen() const noexcept { return handle >= 0; }

    // Stays raised: every later wait ends at once too.
    void Raise();

    int Handle() const noexcept { return handle; }

private:
    int handle = -1;

    WakeEvent (const WakeEvent&) = delete;
    WakeEvent& operator= (const WakeEvent&) = delete;
};
