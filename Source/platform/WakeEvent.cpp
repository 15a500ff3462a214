#include "platform/WakeEvent.h"

#if defined(_WIN32)
#include "platform/SocketConnection.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <sys/eventfd.h>
#include <unistd.h>
#endif

#if defined(_WIN32)
namespace
{
// A UDP socket on loopback connected to itself: what it sends itself makes it readable.
SOCKET OpenSelfConnectedSocket()
{
    if (! SocketConnection::StartUp())
        return INVALID_SOCKET;

    const auto created = ::socket (AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (created == INVALID_SOCKET)
        return created;

    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    int length = sizeof (local);
    u_long nonBlocking = 1;
    if (::bind (created, reinterpret_cast<const sockaddr*> (&local), sizeof (local)) != 0 ||
        ::getsockname (created, reinterpret_cast<sockaddr*> (&local), &length) != 0 ||
        ::connect (created, reinterpret_cast<const sockaddr*> (&local), sizeof (local)) != 0 ||
        ::ioctlsocket (created, FIONBIO, &nonBlocking) != 0)
    {
        ::closesocket (created);
        return INVALID_SOCKET;
    }
    return created;
}
} // namespace

WakeEvent::WakeEvent() : handle (static_cast<std::intptr_t> (OpenSelfConnectedSocket())) {}

WakeEvent::~WakeEvent()
{
    if (IsOpen())
        ::closesocket (static_cast<SOCKET> (handle));
}

void WakeEvent::Raise()
{
    // The datagrams are never read, so it stays readable once one has arrived. A full
    // queue drops the send, and then it is raised already.
    const char one = 1;
    if (IsOpen())
        ::send (static_cast<SOCKET> (handle), &one, 1, 0);
}
#else
WakeEvent::WakeEvent() : handle (::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeEvent::~WakeEvent()
{
    if (IsOpen())
        ::close (static_cast<int> (handle));
}

void WakeEvent::Raise()
{
    // The counter is never read, so it stays readable once written.
    const std::uint64_t one = 1;
    if (! IsOpen())
        return;
    // Can only fail when the counter would overflow, and then it is raised already.
    [[maybe_unused]] const auto written = ::write (static_cast<int> (handle), &one, sizeof (one));
}
#endif
