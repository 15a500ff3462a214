#pragma once

#include <functional>

#include <array>
#include <cstdint>

// One outgoing TCP connection to an IPv4 address. Every blocking step has a time
// limit, a peer that resets the connection never raises SIGPIPE, and the socket is
// closed when the object goes. The framework's StreamingSocket sends with default
// flags (SIGPIPE on a reset peer) and cannot tell an orderly close from "no data yet"
// in a non-blocking read, so the device client uses this instead.
class SocketConnection
{
public:
    using Ipv4 = std::array<std::uint8_t, 4>;

    enum class ConnectResult
    {
        connected,
        refused,
        timedOut,
        failed,
        noSocket,
        modeFailed, // the socket could not be made non-blocking
        stopped     // the caller's stop test held before the connection was made
    };

    // Asked between slices of a wait; true ends the wait (a quit flag, say).
    using StopTest = std::function<bool()>;

    // Results of Send and Receive besides a positive byte count.
    static constexpr int peerClosed = 0;
    static constexpr int failed = -1;
    static constexpr int timedOut = -2;

    SocketConnection() = default;
    ~SocketConnection() { Close(); }

    // Makes the system's socket layer usable; false when it cannot start. Cheap after
    // the first call.
    static bool StartUp();

    // Opens a new socket and connects it; an open connection is closed first.
    ConnectResult Connect (const Ipv4& address, int port, int timeoutMs, const StopTest& stop = {});

    // Sends what the socket takes within the time: a positive count, failed or timedOut
    // (also when the stop test held).
    int Send (const char* data, int length, int timeoutMs, const StopTest& stop = {});

    // Waits up to the time for data: a positive count, peerClosed, failed or timedOut.
    int Receive (char* buffer, int capacity, int timeoutMs);

    bool IsOpen() const noexcept { return handle != invalidHandle; }
    void Close() noexcept;

private:
    static constexpr std::intptr_t invalidHandle = -1;

    // 1 ready, 0 time-out, -1 error, -2 stopped. With a stop test the wait is cut into
    // slices of at most 100 ms.
    int WaitUntilReady (bool forReading, int timeoutMs, const StopTest& stop = {}) const;

    std::intptr_t handle = invalidHandle;

    SocketConnection (const SocketConnection&) = delete;
    SocketConnection& operator= (const SocketConnection&) = delete;
};
