#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class WakeEvent;

// One IPv4 UDP socket, closed by its destructor. The framework's datagram socket
// always allows address re-use (two instances would then share port 4028 and steal
// each other's replies) and cannot tell a cut datagram from a whole one, so the
// discovery and the device receiver use this instead.
class UdpSocket
{
public:
    enum class BindResult
    {
        ok,
        addressInUse,
        failed
    };

    enum class ReceiveStatus
    {
        ok,
        oversized, // longer than asked for: taken off the queue and discarded
        timedOut,
        failed
    };

    struct Datagram
    {
        ReceiveStatus status = ReceiveStatus::failed;
        std::string bytes;
        std::uint32_t sender = 0; // host byte order
        int senderPort = 0;
    };

    UdpSocket();
    ~UdpSocket();

    bool IsOpen() const noexcept { return handle != invalidHandle; }

    bool EnableBroadcast();
    bool SetReceiveTimeout (int milliseconds);
    // On every local address.
    BindResult Bind (int port);
    // The port the socket is bound to, or 0.
    int BoundPort() const;

    bool SendTo (std::uint32_t address, int port, const void* data, std::size_t size);

    // 1 readable, 0 time-out, -1 error.
    int WaitReadable (int milliseconds);

    enum class WaitResult
    {
        readable,
        woken,
        timedOut,
        failed
    };

    // Waits for a datagram or for the wake event, whichever comes first; a negative
    // time-out waits for one of them without end. The wake event wins a tie.
    WaitResult WaitReadableOrWoken (const WakeEvent& wake, int milliseconds);

    // Receives one datagram of at most maxBytes; blocks up to the receive time-out.
    Datagram Receive (std::size_t maxBytes);

private:
    // A descriptor on POSIX systems, a SOCKET on Windows.
    static constexpr std::intptr_t invalidHandle = -1;
    std::intptr_t handle = invalidHandle;

    UdpSocket (const UdpSocket&) = delete;
    UdpSocket& operator= (const UdpSocket&) = delete;
};
