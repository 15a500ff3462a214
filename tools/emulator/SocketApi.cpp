/*
 * Puts Winsock and the POSIX socket calls behind one set of functions keyed by int socket numbers,
 * so the rest of the emulator is the same on both platforms. Every socket opened or accepted here
 * is IPv4 and non-blocking. Callers poll with PollSockets, then receive or accept until WouldBlock
 * reports nothing left. After ReportDestinations on a UDP socket, ReceiveWithDestination also
 * returns the local address that each datagram was sent to, read from IP_PKTINFO ancillary data.
 */
#include "SocketApi.h"

#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <mswsock.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace emulator
{
#if defined(_WIN32)
namespace
{
// Converts the int that the rest of the code stores back to Winsock's SOCKET type.
SOCKET Native (int socket) { return static_cast<SOCKET> (socket); }

LPFN_WSARECVMSG ReceiveMessageFunction (int socket)
{
    // Winsock does not export WSARecvMsg directly; its address comes through
    // SIO_GET_EXTENSION_FUNCTION_POINTER on a socket.
    GUID id = WSAID_WSARECVMSG;
    LPFN_WSARECVMSG function = nullptr;
    DWORD returned = 0;
    if (::WSAIoctl (Native (socket), SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof (id), &function, sizeof (function),
                    &returned, nullptr, nullptr) != 0)
        return nullptr;
    return function;
}
} // namespace

bool StartSockets()
{
    // The static is initialised once, even with several threads, so WSAStartup runs only on the
    // first call. Its outcome, failure included, is returned from then on.
    static const bool started = []
    {
        WSADATA data;
        return ::WSAStartup (MAKEWORD (2, 2), &data) == 0;
    }();
    return started;
}

int OpenSocket (int type)
{
    // Opening a socket starts Winsock itself, so callers need not call StartSockets first.
    if (! StartSockets())
        return invalidSocket;
    const auto created = ::socket (AF_INET, type, 0);
    if (created == INVALID_SOCKET)
        return invalidSocket;
    // A non-zero FIONBIO value puts the socket in non-blocking mode.
    u_long nonBlocking = 1;
    ::ioctlsocket (created, static_cast<long> (FIONBIO), &nonBlocking);
    // Windows sockets are not inherited by the programs the emulator never starts anyway.
    return static_cast<int> (created);
}

void CloseSocket (int socket) { ::closesocket (Native (socket)); }

bool SetFlag (int socket, int level, int option)
{
    const int on = 1;
    return ::setsockopt (Native (socket), level, option, reinterpret_cast<const char*> (&on), sizeof (on)) == 0;
}

int LastSocketError() { return ::WSAGetLastError(); }
// EINTR is grouped with would-block, so an interrupted call is simply retried after the next poll
// rather than treated as failure.
bool WouldBlock (int error) { return error == WSAEWOULDBLOCK || error == WSAEINTR; }
std::string SocketErrorText (int error) { return "Winsock error " + std::to_string (error); }

PollEntry Watch (int socket, short events)
{
    PollEntry entry {};
    // Value-initialisation leaves revents at zero until the poll fills it.
    entry.fd = Native (socket);
    entry.events = events;
    return entry;
}

int PollSockets (PollEntry* entries, std::size_t count, int timeoutMs)
{
    return ::WSAPoll (entries, static_cast<ULONG> (count), timeoutMs);
}

int AcceptConnection (int listener, sockaddr_in& peer)
{
    int length = sizeof (peer);
    const auto accepted = ::accept (Native (listener), reinterpret_cast<sockaddr*> (&peer), &length);
    if (accepted == INVALID_SOCKET)
        return invalidSocket;
    // An accepted socket takes the listener's non-blocking mode on Windows.
    return static_cast<int> (accepted);
}

long ReceiveBytes (int socket, char* buffer, std::size_t size)
{
    // The size is narrowed to the int that recv takes.
    return ::recv (Native (socket), buffer, static_cast<int> (size), 0);
}

long SendBytes (int socket, const char* data, std::size_t size)
{
    return ::send (Native (socket), data, static_cast<int> (size), 0);
}

long SendBytesTo (int socket, const char* data, std::size_t size, const sockaddr_in& target)
{
    return ::sendto (Native (socket), data, static_cast<int> (size), 0, reinterpret_cast<const sockaddr*> (&target),
                     sizeof (target));
}

// After a send-side half-close, the peer reads the end of the stream once the data already sent
// has arrived.
void ShutdownSending (int socket) { ::shutdown (Native (socket), SD_SEND); }

long ReceiveDatagram (int socket, char* buffer, std::size_t size, sockaddr_in& sender)
{
    int length = sizeof (sender);
    return ::recvfrom (Native (socket), buffer, static_cast<int> (size), 0, reinterpret_cast<sockaddr*> (&sender),
                       &length);
}

bool ReportDestinations (int socket)
{
    const DWORD on = 1;
    return ::setsockopt (Native (socket), IPPROTO_IP, IP_PKTINFO, reinterpret_cast<const char*> (&on), sizeof (on)) ==
           0;
}

long ReceiveWithDestination (int socket, char* buffer, std::size_t size, sockaddr_in& sender, in_addr& destination,
                             bool& destinationKnown)
{
    // Looked up on the first call, using that call's socket, and reused for every later call. If
    // the lookup fails, every call returns -1.
    static const auto receiveMessage = ReceiveMessageFunction (socket);
    if (receiveMessage == nullptr)
        return -1;

    // The control buffer has room for one packet-info record.
    char control[WSA_CMSG_SPACE (sizeof (IN_PKTINFO))] = {};
    WSABUF part { static_cast<ULONG> (size), buffer };
    WSAMSG message {};
    message.name = reinterpret_cast<sockaddr*> (&sender);
    message.namelen = sizeof (sender);
    message.lpBuffers = &part;
    message.dwBufferCount = 1;
    message.Control = { sizeof (control), control };

    DWORD count = 0;
    if (receiveMessage (Native (socket), &message, &count, nullptr, nullptr) != 0)
        return -1;

    // Cleared first, so a datagram without the record never reports a stale destination;
    // destination is then left untouched.
    destinationKnown = false;
    for (auto* header = WSA_CMSG_FIRSTHDR (&message); header != nullptr; header = WSA_CMSG_NXTHDR (&message, header))
        if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO)
        {
            IN_PKTINFO info {};
            // The record is copied out because the ancillary data need not be aligned for the
            // struct.
            std::memcpy (&info, WSA_CMSG_DATA (header), sizeof (info));
            destination = info.ipi_addr;
            destinationKnown = true;
        }
    return static_cast<long> (count);
}
#else
bool StartSockets() { return true; }

// The flags are set in the same call that creates the socket. SOCK_CLOEXEC keeps the socket out of
// any program started with exec.
int OpenSocket (int type) { return ::socket (AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

void CloseSocket (int socket) { ::close (socket); }

bool SetFlag (int socket, int level, int option)
{
    const int on = 1;
    return ::setsockopt (socket, level, option, &on, sizeof (on)) == 0;
}

int LastSocketError() { return errno; }
// EAGAIN and EWOULDBLOCK may or may not be the same value, so both are checked.
bool WouldBlock (int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }
std::string SocketErrorText (int error) { return std::strerror (error); }

PollEntry Watch (int socket, short events) { return { socket, events, 0 }; }

int PollSockets (PollEntry* entries, std::size_t count, int timeoutMs)
{
    return ::poll (entries, static_cast<nfds_t> (count), timeoutMs);
}

int AcceptConnection (int listener, sockaddr_in& peer)
{
    socklen_t length = sizeof (peer);
    // On Linux an accepted socket does not take O_NONBLOCK from the listener, so accept4 sets both
    // flags.
    return ::accept4 (listener, reinterpret_cast<sockaddr*> (&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
}

long ReceiveBytes (int socket, char* buffer, std::size_t size) { return ::recv (socket, buffer, size, MSG_DONTWAIT); }

long SendBytes (int socket, const char* data, std::size_t size)
{
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE that
    // would end the process.
    return ::send (socket, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
}

long SendBytesTo (int socket, const char* data, std::size_t size, const sockaddr_in& target)
{
    return ::sendto (socket, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*> (&target), sizeof (target));
}

void ShutdownSending (int socket) { ::shutdown (socket, SHUT_WR); }

long ReceiveDatagram (int socket, char* buffer, std::size_t size, sockaddr_in& sender)
{
    socklen_t length = sizeof (sender);
    return ::recvfrom (socket, buffer, size, MSG_DONTWAIT, reinterpret_cast<sockaddr*> (&sender), &length);
}

bool ReportDestinations (int socket) { return SetFlag (socket, IPPROTO_IP, IP_PKTINFO); }

long ReceiveWithDestination (int socket, char* buffer, std::size_t size, sockaddr_in& sender, in_addr& destination,
                             bool& destinationKnown)
{
    char control[CMSG_SPACE (sizeof (in_pktinfo))] = {};
    iovec part { buffer, size };
    msghdr message {};
    message.msg_name = &sender;
    message.msg_namelen = sizeof (sender);
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof (control);

    // With nothing queued, this returns -1 with errno set to EAGAIN, which the caller tests with
    // WouldBlock.
    const auto count = ::recvmsg (socket, &message, MSG_DONTWAIT);
    if (count < 0)
        return -1;

    destinationKnown = false;
    for (auto* header = CMSG_FIRSTHDR (&message); header != nullptr; header = CMSG_NXTHDR (&message, header))
        if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO)
        {
            in_pktinfo info {};
            std::memcpy (&info, CMSG_DATA (header), sizeof (info));
            destination = info.ipi_addr;
            destinationKnown = true;
        }
    return static_cast<long> (count);
}
#endif
} // namespace emulator
