/*
 * A non-blocking TCP connection to an IPv4 address whose connect, send and receive each wait
 * against a deadline. It goes through the NativeSockets names, so one body serves Winsock and BSD
 * sockets. Connect starts a non-blocking connect, waits through WaitUntilReady for the socket to
 * become writable, then reads SO_ERROR to tell success from refusal. Send and Receive loop: wait
 * until ready, try once, and retry on would-block or interruption until the deadline passes. On
 * Windows, StartUp must succeed before any socket is made.
 */
#include "platform/SocketConnection.h"

#include "platform/NativeSockets.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace
{
using namespace NativeSockets;

#if defined(_WIN32)
// A non-blocking Winsock connect normally reports WSAEWOULDBLOCK while it is under way.
bool connectInProgress (int error) { return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS; }
bool isRefused (int error) { return error == WSAECONNREFUSED; }

bool makeNonBlocking (Handle handle)
{
    u_long nonBlocking = 1;
    return ::ioctlsocket (handle, static_cast<long> (FIONBIO), &nonBlocking) == 0;
}
#else
bool connectInProgress (int error) { return error == EINPROGRESS; }
bool isRefused (int error) { return error == ECONNREFUSED; }

bool makeNonBlocking (Handle handle)
{
    const auto flags = ::fcntl (handle, F_GETFL, 0);
    return flags != -1 && ::fcntl (handle, F_SETFL, flags | O_NONBLOCK) == 0;
}
#endif

using Clock = std::chrono::steady_clock;

int millisecondsUntil (Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
    return left > 0 ? static_cast<int> (left) : 0;
}
// stopSliceMs caps each poll when a stop test is given; stoppedWait is WaitUntilReady's result for
// a stop, kept apart from its 1, 0 and -1.
constexpr int stopSliceMs = 100;
constexpr int stoppedWait = -2;
} // namespace

bool SocketConnection::StartUp()
{
#if defined(_WIN32)
    // A function-local static is initialised once and thread-safely, so WSAStartup runs once per
    // process and every later call returns that first result.
    static const bool started = []
    {
        WSADATA data;
        return WSAStartup (MAKEWORD (2, 2), &data) == 0;
    }();
    return started;
#else
    return true;
#endif
}

void SocketConnection::Close() noexcept
{
    // Closing twice is harmless: the handle is reset to invalidHandle after the first close.
    if (handle == invalidHandle)
        return;

    closeHandle (native (handle));
    handle = invalidHandle;
}

SocketConnection::ConnectResult SocketConnection::Connect (const Ipv4& address, int port, int timeoutMs,
                                                           const StopTest& stop)
{
    // Any earlier socket is closed first, so one object holds at most one connection.
    Close();

    const auto created = ::socket (AF_INET, SOCK_STREAM, IPPROTO_TCP);
#if defined(_WIN32)
    if (created == INVALID_SOCKET)
        return ConnectResult::noSocket;
#else
    if (created < 0)
        return ConnectResult::noSocket;
#endif
    // The handle is stored before the mode is set, so every later failure path can clean up
    // through Close.
    handle = static_cast<std::intptr_t> (created);

#if defined(SO_NOSIGPIPE)
    // Where send has no MSG_NOSIGNAL, this keeps a send to a closed peer from raising SIGPIPE.
    const int on = 1;
    ::setsockopt (created, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof (on));
#endif

    if (! makeNonBlocking (created))
    {
        Close();
        return ConnectResult::modeFailed;
    }

    sockaddr_in target {};
    target.sin_family = AF_INET;
    target.sin_port = htons (static_cast<std::uint16_t> (port));
    // sin_addr takes network order, so the address bytes are copied as they stand, first byte
    // first.
    std::memcpy (&target.sin_addr, address.data(), address.size());

    if (::connect (created, reinterpret_cast<const sockaddr*> (&target), sizeof (target)) == 0)
        return ConnectResult::connected;

    const auto error = lastError();
    if (! connectInProgress (error))
    {
        Close();
        return isRefused (error) ? ConnectResult::refused : ConnectResult::failed;
    }

    const auto ready = WaitUntilReady (false, timeoutMs, stop);
    if (ready <= 0)
    {
        Close();
        // A wait result of 0 means the deadline passed, stoppedWait means the stop test fired, and
        // anything else means the poll failed.
        return ready == 0             ? ConnectResult::timedOut
               : ready == stoppedWait ? ConnectResult::stopped
                                      : ConnectResult::failed;
    }

    // A refused connect also wakes the wait as "writable"; only the pending error tells.
    int pending = 0;
    socklen_t size = sizeof (pending);
    // If SO_ERROR cannot be read, the error from getsockopt itself decides the result.
    if (::getsockopt (created, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*> (&pending), &size) != 0)
        pending = lastError();

    if (pending == 0)
        return ConnectResult::connected;

    Close();
    return isRefused (pending) ? ConnectResult::refused : ConnectResult::failed;
}

int SocketConnection::WaitUntilReady (bool forReading, int timeoutMs, const StopTest& stop) const
{
    // A zero or negative timeout gives a deadline of now, so the wait polls once without blocking.
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs > 0 ? timeoutMs : 0);

    for (;;)
    {
        if (stop && stop())
            return stoppedWait;

        PollEntry entry {};
        entry.fd = native (handle);
        entry.events = forReading ? POLLIN : POLLOUT;

        const auto left = millisecondsUntil (deadline);
        // With a stop test, each poll lasts at most 100 ms and the test runs before each one; a
        // 350 ms wait, for example, polls for 100, 100, 100 and then 50 ms.
        const auto result = pollHandles (&entry, 1, stop ? std::min (left, stopSliceMs) : left);
        if (result > 0)
            return 1; // also for POLLERR / POLLHUP: the next call reports what happened
        // A zero result ends the wait only once the deadline has passed; a poll cut short by the
        // slice goes round again.
        if (result == 0 && (left == 0 || millisecondsUntil (deadline) == 0))
            return 0;
        if (result == 0)
            continue;
        // An interrupted poll is retried; any other poll error ends the wait with -1.
        if (! isInterrupted (lastError()))
            return -1;
    }
}

int SocketConnection::Send (const char* data, int length, int timeoutMs, const StopTest& stop)
{
    if (! IsOpen() || data == nullptr || length <= 0)
        return failed;

    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs > 0 ? timeoutMs : 0);

    for (;;)
    {
        // Each round waits only for the time still left, so retries after would-block never
        // stretch past the first deadline. A stop is reported as timedOut.
        const auto ready = WaitUntilReady (false, millisecondsUntil (deadline), stop);
        if (ready == 0 || ready == stoppedWait)
            return timedOut;
        if (ready < 0)
            return failed;

        const auto sent = ::send (native (handle), data, static_cast<IoLength> (length), sendFlags);
        // It returns after the first send that moved any bytes, so the count may be less than
        // length.
        if (sent > 0)
            return static_cast<int> (sent);

        const auto error = lastError();
        if (sent < 0 && (wouldBlock (error) || isInterrupted (error)))
        {
            if (millisecondsUntil (deadline) == 0)
                return timedOut;
            continue;
        }
        return failed;
    }
}

int SocketConnection::Receive (char* buffer, int capacity, int timeoutMs)
{
    if (! IsOpen() || buffer == nullptr || capacity <= 0)
        return failed;

    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs > 0 ? timeoutMs : 0);

    for (;;)
    {
        // Receive takes no stop test, so only the deadline ends its wait.
        const auto ready = WaitUntilReady (true, millisecondsUntil (deadline));
        if (ready == 0)
            return timedOut;
        if (ready < 0)
            return failed;

        const auto received = ::recv (native (handle), buffer, static_cast<IoLength> (capacity), 0);
        if (received > 0)
            return static_cast<int> (received);
        // recv returns 0 only when the peer has shut down its side of the connection in order.
        if (received == 0)
            return peerClosed;

        const auto error = lastError();
        if (wouldBlock (error) || isInterrupted (error))
        {
            if (millisecondsUntil (deadline) == 0)
                return timedOut;
            continue;
        }
        return failed;
    }
}
