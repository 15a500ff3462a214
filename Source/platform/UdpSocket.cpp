/*
 * Wraps one IPv4 datagram socket. Every method checks IsOpen first, so a socket that failed to
 * open makes each call return its failure value. The anonymous namespace holds the per-system
 * parts: openSocket prepares the socket, and isTimeOut and isAddressInUse turn system error codes
 * into the results of Receive and Bind. Receive blocks only up to the time set by
 * SetReceiveTimeout, so WaitReadable and WaitReadableOrWoken let a caller wait for a datagram, or
 * for a WakeEvent, before receiving.
 */
#include "platform/UdpSocket.h"

#include "platform/SocketConnection.h"
#include "platform/WakeEvent.h"

#include "platform/NativeSockets.h"

#include <vector>

#if defined(_WIN32)
#include <mstcpip.h>
#ifndef SIO_UDP_CONNRESET
// Defined here for headers that do not declare it.
#define SIO_UDP_CONNRESET _WSAIOW (IOC_VENDOR, 12)
#endif
#else
#include <sys/time.h>
#endif

namespace
{
using namespace NativeSockets;

#if defined(_WIN32)
// A receive that runs past SO_RCVTIMEO fails with WSAETIMEDOUT; a would-block result is counted as
// a time-out too.
bool isTimeOut (int error) { return error == WSAETIMEDOUT || error == WSAEWOULDBLOCK; }
// Windows reports a port held with exclusive use as an access error, so both codes count as in
// use.
bool isAddressInUse (int error) { return error == WSAEADDRINUSE || error == WSAEACCES; }

// Returns INVALID_SOCKET when the socket layer cannot start or no socket is made. The results of
// both option calls are ignored, so the socket is returned even if either one fails.
Handle openSocket()
{
    if (! SocketConnection::StartUp())
        return INVALID_SOCKET;

    const auto created = ::socket (AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (created == INVALID_SOCKET)
        return created;

    // Without this another program could bind the same port with SO_REUSEADDR and take
    // the datagrams meant for this one, which the Linux default never allows.
    const BOOL exclusive = TRUE;
    ::setsockopt (created, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*> (&exclusive),
                  sizeof (exclusive));

    // A port-unreachable answer to an earlier send would otherwise end the next receive
    // with an error, although nothing is wrong with this socket.
    BOOL reportResets = FALSE;
    // WSAIoctl requires somewhere to store a byte count, even though this call returns no output.
    DWORD returned = 0;
    ::WSAIoctl (created, SIO_UDP_CONNRESET, &reportResets, sizeof (reportResets), nullptr, 0, &returned, nullptr,
                nullptr);
    return created;
}
#else
// On POSIX a receive that runs past SO_RCVTIMEO fails with EAGAIN or EWOULDBLOCK, so the
// would-block test also serves as the time-out test.
bool isTimeOut (int error) { return wouldBlock (error); }
bool isAddressInUse (int error) { return error == EADDRINUSE; }

// SO_REUSEADDR is never set, so a second bind to a port already in use fails with EADDRINUSE.
// SOCK_CLOEXEC keeps the descriptor out of programs started by exec.
Handle openSocket() { return ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0); }
#endif

// Repeats the poll only when a signal interrupted it. Each repeat waits the full time again, and
// any other error returns -1 at once.
int pollRetrying (PollEntry* entries, int count, int milliseconds)
{
    for (;;)
    {
        const int ready = pollHandles (entries, count, milliseconds);
        if (ready >= 0 || ! isInterrupted (lastError()))
            return ready;
    }
}
} // namespace

UdpSocket::UdpSocket() : handle (stored (openSocket())) {}

UdpSocket::~UdpSocket()
{
    if (IsOpen())
        closeHandle (native (handle));
}

bool UdpSocket::EnableBroadcast()
{
    // Linux refuses an option value shorter than an int.
    const int on = 1;
    // The value is an int because Linux refuses a shorter option value.
    return IsOpen() && ::setsockopt (native (handle), SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*> (&on),
                                     sizeof (on)) == 0;
}

// Windows takes the time as a DWORD of milliseconds, POSIX as a timeval. For 2500 ms the timeval
// is tv_sec 2 and tv_usec 500000. A time of 0 means no time-out on both systems, so Receive then
// blocks until a datagram arrives. Negative times are refused.
bool UdpSocket::SetReceiveTimeout (int milliseconds)
{
    if (! IsOpen() || milliseconds < 0)
        return false;

#if defined(_WIN32)
    const DWORD timeout = static_cast<DWORD> (milliseconds);
#else
    timeval timeout {};
    timeout.tv_sec = milliseconds / 1000;
    timeout.tv_usec = (milliseconds % 1000) * 1000;
#endif
    return ::setsockopt (native (handle), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*> (&timeout),
                         sizeof (timeout)) == 0;
}

UdpSocket::BindResult UdpSocket::Bind (int port)
{
    // Port 0 is accepted: the system picks a free port, which BoundPort reads back.
    if (! IsOpen() || port < 0 || port > 65535)
        return BindResult::failed;

    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl (INADDR_ANY);
    local.sin_port = htons (static_cast<std::uint16_t> (port));
    if (::bind (native (handle), reinterpret_cast<const sockaddr*> (&local), sizeof (local)) == 0)
        return BindResult::ok;

    return isAddressInUse (lastError()) ? BindResult::addressInUse : BindResult::failed;
}

int UdpSocket::BoundPort() const
{
    sockaddr_in local {};
    socklen_t length = sizeof (local);
    // Returns 0 when the socket is closed or getsockname fails. An unbound socket also gives 0,
    // either through that failure or through a port that reads as 0.
    if (! IsOpen() || ::getsockname (native (handle), reinterpret_cast<sockaddr*> (&local), &length) != 0)
        return 0;
    return ntohs (local.sin_port);
}

bool UdpSocket::SendTo (std::uint32_t address, int port, const void* data, std::size_t size)
{
    // The address is in host byte order and is converted by htonl below. Port 0 is refused as a
    // destination.
    if (! IsOpen() || port <= 0 || port > 65535)
        return false;

    sockaddr_in remote {};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = htonl (address);
    remote.sin_port = htons (static_cast<std::uint16_t> (port));
    const auto sent = ::sendto (native (handle), static_cast<const char*> (data), static_cast<IoLength> (size),
                                sendFlags, reinterpret_cast<const sockaddr*> (&remote), sizeof (remote));
    // Succeeds only when the whole datagram went out in one call.
    return sent >= 0 && static_cast<std::size_t> (sent) == size;
}

int UdpSocket::WaitReadable (int milliseconds)
{
    if (! IsOpen())
        return -1;

    PollEntry entry {};
    entry.fd = native (handle);
    entry.events = POLLIN;
    // A negative time passes through to poll, which then waits without end. Any event on the
    // entry, including an error, makes this return 1.
    const int ready = pollRetrying (&entry, 1, milliseconds);
    if (ready < 0)
        return -1;
    return ready == 0 ? 0 : 1;
}

UdpSocket::WaitResult UdpSocket::WaitReadableOrWoken (const WakeEvent& wake, int milliseconds)
{
    if (! IsOpen() || ! wake.IsOpen())
        return WaitResult::failed;

    PollEntry entries[2] {};
    entries[0].fd = native (handle);
    entries[0].events = POLLIN;
    entries[1].fd = native (wake.Handle());
    entries[1].events = POLLIN;

    // Every negative time becomes -1, poll's value for no limit.
    const int ready = pollRetrying (entries, 2, milliseconds < 0 ? -1 : milliseconds);
    if (ready < 0)
        return WaitResult::failed;
    if (ready == 0)
        return WaitResult::timedOut;
    // The wake entry is checked first, so it wins when both are ready in the same poll.
    if (entries[1].revents != 0)
        return WaitResult::woken;
    // A pending socket error also wakes the poll; the next receive takes it off.
    return (entries[0].revents & POLLNVAL) != 0 ? WaitResult::failed : WaitResult::readable;
}

UdpSocket::Datagram UdpSocket::Receive (std::size_t maxBytes)
{
    Datagram result;
    if (! IsOpen())
        return result;

    // A maxBytes of 0 gives an empty buffer, so any non-empty datagram comes back as oversized. An
    // empty datagram comes back as ok with no bytes.
    std::vector<char> buffer (maxBytes);
    sockaddr_in sender {};

#if defined(_WIN32)
    // Windows reports a datagram longer than the buffer as an error of its own, and takes
    // it off the queue as Linux does.
    socklen_t senderLength = sizeof (sender);
    int received = -1;
    int error = 0;
    do
    {
        received = ::recvfrom (native (handle), buffer.data(), static_cast<int> (buffer.size()), 0,
                               reinterpret_cast<sockaddr*> (&sender), &senderLength);
        error = received < 0 ? lastError() : 0;
    } while (received < 0 && isInterrupted (error));

    const bool cut = received < 0 && error == WSAEMSGSIZE;
    // Any failure other than a cut datagram falls into the block shared with the POSIX branch,
    // which reports a time-out or a failure.
    if (received < 0 && ! cut)
#else
    iovec part {};
    part.iov_base = buffer.data();
    part.iov_len = buffer.size();

    // recvmsg is used rather than recvfrom because only msg_flags reports the truncation.
    // msg_namelen goes in as the size of sender.
    msghdr message {};
    message.msg_name = &sender;
    message.msg_namelen = sizeof (sender);
    message.msg_iov = &part;
    message.msg_iovlen = 1;

    ssize_t received = -1;
    int error = 0;
    do
    {
        received = ::recvmsg (handle, &message, 0);
        error = received < 0 ? lastError() : 0;
    } while (received < 0 && isInterrupted (error));

    // The system cuts a datagram to the buffer and says so only in this flag.
    const bool cut = received >= 0 && (message.msg_flags & MSG_TRUNC) != 0;
    // Both systems reach the same block here for an error that is not a cut datagram.
    if (received < 0)
#endif
    {
        result.status = isTimeOut (error) ? ReceiveStatus::timedOut : ReceiveStatus::failed;
        return result;
    }

    // The sender is set before the oversized check, so a discarded datagram still reports its
    // sender.
    result.sender = ntohl (sender.sin_addr.s_addr);
    result.senderPort = ntohs (sender.sin_port);

    // An oversized result leaves bytes empty, since the cut datagram is already off the queue.
    if (cut)
    {
        result.status = ReceiveStatus::oversized;
        return result;
    }

    result.status = ReceiveStatus::ok;
    result.bytes.assign (buffer.data(), static_cast<std::size_t> (received));
    return result;
}
