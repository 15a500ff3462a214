#include "platform/UdpSocket.h"

#include "platform/WakeEvent.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <vector>

UdpSocket::UdpSocket() : handle (::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}

UdpSocket::~UdpSocket()
{
    if (handle >= 0)
        ::close (handle);
}

bool UdpSocket::EnableBroadcast()
{
    // Linux refuses an option value shorter than an int.
    const int on = 1;
    return IsOpen() && ::setsockopt (handle, SOL_SOCKET, SO_BROADCAST, &on, sizeof (on)) == 0;
}

bool UdpSocket::SetReceiveTimeout (int milliseconds)
{
    if (! IsOpen() || milliseconds < 0)
        return false;

    timeval timeout {};
    timeout.tv_sec = milliseconds / 1000;
    timeout.tv_usec = (milliseconds % 1000) * 1000;
    return ::setsockopt (handle, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof (timeout)) == 0;
}

UdpSocket::BindResult UdpSocket::Bind (int port)
{
    if (! IsOpen() || port < 0 || port > 65535)
        return BindResult::failed;

    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl (INADDR_ANY);
    local.sin_port = htons (static_cast<std::uint16_t> (port));
    if (::bind (handle, reinterpret_cast<const sockaddr*> (&local), sizeof (local)) == 0)
        return BindResult::ok;

    return errno == EADDRINUSE ? BindResult::addressInUse : BindResult::failed;
}

int UdpSocket::BoundPort() const
{
    sockaddr_in local {};
    socklen_t length = sizeof (local);
    if (! IsOpen() || ::getsockname (handle, reinterpret_cast<sockaddr*> (&local), &length) != 0)
        return 0;
    return ntohs (local.sin_port);
}

bool UdpSocket::SendTo (std::uint32_t address, int port, const void* data, std::size_t size)
{
    if (! IsOpen() || port <= 0 || port > 65535)
        return false;

    sockaddr_in remote {};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = htonl (address);
    remote.sin_port = htons (static_cast<std::uint16_t> (port));
    const auto sent =
        ::sendto (handle, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*> (&remote), sizeof (remote));
    return sent == static_cast<ssize_t> (size);
}

int UdpSocket::WaitReadable (int milliseconds)
{
    if (! IsOpen())
        return -1;

    pollfd entry {};
    entry.fd = handle;
    entry.events = POLLIN;
    for (;;)
    {
        const int ready = ::poll (&entry, 1, milliseconds);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return -1;
        return ready == 0 ? 0 : 1;
    }
}

UdpSocket::WaitResult UdpSocket::WaitReadableOrWoken (const WakeEvent& wake, int milliseconds)
{
    if (! IsOpen() || ! wake.IsOpen())
        return WaitResult::failed;

    pollfd entries[2] {};
    entries[0].fd = handle;
    entries[0].events = POLLIN;
    entries[1].fd = wake.Handle();
    entries[1].events = POLLIN;

    int ready = 0;
    do
        ready = ::poll (entries, 2, milliseconds < 0 ? -1 : milliseconds);
    while (ready < 0 && errno == EINTR);

    if (ready < 0)
        return WaitResult::failed;
    if (ready == 0)
        return WaitResult::timedOut;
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

    std::vector<char> buffer (maxBytes);
    iovec part {};
    part.iov_base = buffer.data();
    part.iov_len = buffer.size();

    sockaddr_in sender {};
    msghdr message {};
    message.msg_name = &sender;
    message.msg_namelen = sizeof (sender);
    message.msg_iov = &part;
    message.msg_iovlen = 1;

    ssize_t received = -1;
    do
        received = ::recvmsg (handle, &message, 0);
    while (received < 0 && errno == EINTR);

    if (received < 0)
    {
        result.status = (errno == EAGAIN || errno == EWOULDBLOCK) ? ReceiveStatus::timedOut : ReceiveStatus::failed;
        return result;
    }

    result.sender = ntohl (sender.sin_addr.s_addr);
    result.senderPort = ntohs (sender.sin_port);

    // The system cuts a datagram to the buffer and says so only in this flag.
    if ((message.msg_flags & MSG_TRUNC) != 0)
    {
        result.status = ReceiveStatus::oversized;
        return result;
    }

    result.status = ReceiveStatus::ok;
    result.bytes.assign (buffer.data(), static_cast<std::size_t> (received));
    return result;
}
