#pragma once

// The system's socket calls behind one set of names, for the platform classes' own .cpp
// files only: Winsock on Windows, BSD sockets elsewhere. A socket is kept as an
// std::intptr_t: both systems' invalid handles are all ones, which is -1 there.

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace NativeSockets
{
#if defined(_WIN32)
using Handle = SOCKET;
using PollEntry = WSAPOLLFD;
using IoLength = int;
// Windows has no SIGPIPE, so no flag is needed to keep a send from raising one.
constexpr int sendFlags = 0;

inline int lastError() { return WSAGetLastError(); }
inline bool isInterrupted (int error) { return error == WSAEINTR; }
inline bool wouldBlock (int error) { return error == WSAEWOULDBLOCK; }
inline int pollHandles (PollEntry* entries, int count, int timeoutMs)
{
    return WSAPoll (entries, static_cast<ULONG> (count), timeoutMs);
}
inline void closeHandle (Handle handle) { ::closesocket (handle); }
#else
using Handle = int;
using PollEntry = pollfd;
using IoLength = std::size_t;
#if defined(MSG_NOSIGNAL)
constexpr int sendFlags = MSG_NOSIGNAL;
#else
constexpr int sendFlags = 0; // SO_NOSIGPIPE is set on the socket instead
#endif

inline int lastError() { return errno; }
inline bool isInterrupted (int error) { return error == EINTR; }
inline bool wouldBlock (int error) { return error == EAGAIN || error == EWOULDBLOCK; }
inline int pollHandles (PollEntry* entries, int count, int timeoutMs)
{
    return ::poll (entries, static_cast<nfds_t> (count), timeoutMs);
}
inline void closeHandle (Handle handle) { ::close (handle); }
#endif

inline Handle native (std::intptr_t handle) { return static_cast<Handle> (handle); }
inline std::intptr_t stored (Handle handle) { return static_cast<std::intptr_t> (handle); }
} // namespace NativeSockets
