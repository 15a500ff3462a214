/*
 * Wraps the platform socket calls in helpers that either hand back a ready socket or leave a
 * readable reason in an error string. The address helpers convert between dotted text, in_addr and
 * sockaddr_in. The open functions build a non-blocking socket through OpenSocket, set options,
 * bind and, for TCP, listen, returning an empty FileDescriptor at the first step that fails.
 * SendDatagram and SendWhole add whole-message rules on top of the non-blocking send calls.
 */
#include "Sockets.h"

#include <cstring>

namespace emulator
{
namespace
{
// Reads the thread's last socket error at the time of the call, so it has to run right after the
// failing call, before any other socket call replaces that error.
std::string SystemError (const std::string& what) { return what + ": " + SocketErrorText (LastSocketError()); }

bool BindTo (int socket, in_addr address, int port)
{
    const auto socketAddress = MakeSocketAddress (address, port);
    // On failure this returns false and leaves the reason in the thread's last socket error, where
    // SystemError picks it up.
    return ::bind (socket, reinterpret_cast<const sockaddr*> (&socketAddress), sizeof (socketAddress)) == 0;
}

std::string Where (in_addr address, int port) { return FormatIpv4 (address) + ":" + std::to_string (port); }
} // namespace

std::optional<in_addr> ParseIpv4 (const std::string& text)
{
    // inet_pton takes only the dotted-decimal form: no octal, hex, short or padded forms.
    in_addr address {};
    // Empty text is turned away before inet_pton is asked, so "" gives nullopt.
    if (text.empty() || ::inet_pton (AF_INET, text.c_str(), &address) != 1)
        return std::nullopt;
    return address;
}

std::string FormatIpv4 (in_addr address)
{
    // INET_ADDRSTRLEN fits the longest dotted address plus its terminator.
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop (AF_INET, &address, text, sizeof (text));
    return text;
}

sockaddr_in MakeSocketAddress (in_addr address, int port)
{
    sockaddr_in socketAddress {};
    socketAddress.sin_family = AF_INET;
    // The port is cast to 16 bits and put in network byte order, so a value above 65535 wraps; for
    // example, 65536 becomes port 0.
    socketAddress.sin_port = htons (static_cast<uint16_t> (port));
    socketAddress.sin_addr = address;
    return socketAddress;
}

FileDescriptor OpenUdpSocket (in_addr address, int port, bool reuseAddress, std::string& error)
{
    FileDescriptor socket (OpenSocket (SOCK_DGRAM));
    if (! socket.IsValid())
    {
        error = SystemError ("UDP socket");
        return {};
    }
    // SO_REUSEADDR has to be set before bind to affect it.
    if (reuseAddress && ! SetFlag (socket.Get(), SOL_SOCKET, SO_REUSEADDR))
    {
        error = SystemError ("SO_REUSEADDR");
        return {};
    }
    if (! BindTo (socket.Get(), address, port))
    {
        error = SystemError ("bind UDP " + Where (address, port));
        return {};
    }
    return socket;
}

FileDescriptor OpenTcpListener (in_addr address, int port, std::string& error)
{
    FileDescriptor socket (OpenSocket (SOCK_STREAM));
    if (! socket.IsValid())
    {
        error = SystemError ("TCP socket");
        return {};
    }
    // A restarted emulator must get its port back while old connections sit in TIME_WAIT.
    SetFlag (socket.Get(), SOL_SOCKET, SO_REUSEADDR);
    if (! BindTo (socket.Get(), address, port))
    {
        error = SystemError ("bind TCP " + Where (address, port));
        return {};
    }
    // Up to 64 pending connections may queue before they are accepted.
    if (::listen (socket.Get(), 64) != 0)
    {
        error = SystemError ("listen " + Where (address, port));
        return {};
    }
    return socket;
}

bool SendDatagram (int socket, const std::string& text, in_addr to, int port)
{
    const auto target = MakeSocketAddress (to, port);
    const auto sent = SendBytesTo (socket, text.data(), text.size(), target);
    // A short send counts as a failure, so only a count equal to the size succeeds; for example,
    // an empty text succeeds when the send returns 0.
    return sent >= 0 && static_cast<std::size_t> (sent) == text.size();
}

bool SendWhole (int socket, const std::string& text, std::chrono::milliseconds limit)
{
    // The deadline is fixed once, so the limit covers the whole text and not each piece of it.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    size_t offset = 0;
    while (offset < text.size())
    {
        const auto sent = SendBytes (socket, text.data() + offset, text.size() - offset);
        if (sent > 0)
        {
            offset += static_cast<size_t> (sent);
            continue;
        }
        // A zero count or a would-block error means the send buffer is full; any other error ends
        // the attempt at once.
        if (sent < 0 && ! WouldBlock (LastSocketError()))
            return false;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        auto writable = Watch (socket, POLLOUT);
        // Waits at most 50 ms for room, then loops to retry and check the deadline; with a 200 ms
        // limit that allows about four waits.
        PollSockets (&writable, 1, 50);
    }
    return true;
}
} // namespace emulator
