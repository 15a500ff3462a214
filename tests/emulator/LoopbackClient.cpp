/*
 * Implements the loopback test client with raw POSIX sockets. It offers a TCP Connection that
 * sends a request and reads either one receive or everything until the peer closes, plus a
 * UdpEndpoint that allows broadcast for datagrams. GetOneReceive and GetUntilClose each open a
 * fresh connection to port 80, send PluginRequest's text and read with a 5 s limit. Every wait
 * goes through poll, so reads return nullopt instead of blocking when nothing arrives. Both
 * classes own their descriptor, close it in the destructor, and mark a failed setup with -1.
 */
#include "LoopbackClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace loopback
{
namespace
{
// One limit shared by both Get helpers; ReceiveUntilClose spreads it over all of its receives.
constexpr auto replyWait = std::chrono::milliseconds (5000);

sockaddr_in AddressOf (const std::string& address, int port)
{
    sockaddr_in socketAddress {};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons (static_cast<uint16_t> (port));
    ::inet_pton (AF_INET, address.c_str(), &socketAddress.sin_addr);
    return socketAddress;
}

bool WaitReadable (int socket, std::chrono::milliseconds wait)
{
    pollfd readable { socket, POLLIN, 0 };
    // poll returns 1 only when this one descriptor is ready, so a timeout (0) and an error (-1)
    // both count as not readable. A peer that closed also makes the socket readable, which is how
    // ReceiveOnce sees the close.
    return ::poll (&readable, 1, static_cast<int> (wait.count())) == 1;
}
} // namespace

std::string PluginRequest (const std::string& path, const std::string& address)
{
    // The header has no space after "Host:" or "Content-Length:". It asks for Connection: close,
    // so the server ends the reply by closing.
    return "GET " + path + " HTTP/1.1\r\nHost:" + address + "\r\nContent-Length:0\r\nConnection: close\r\n\r\n";
}

std::optional<std::string> GetOneReceive (const std::string& address, const std::string& path)
{
    Connection connection (address, 80);
    if (! connection.IsOpen() || ! connection.Send (PluginRequest (path, address)))
        return std::nullopt;
    return connection.ReceiveOnce (replyWait);
}

std::optional<std::string> GetUntilClose (const std::string& address, const std::string& path)
{
    Connection connection (address, 80);
    if (! connection.IsOpen() || ! connection.Send (PluginRequest (path, address)))
        return std::nullopt;
    return connection.ReceiveUntilClose (replyWait);
}

// Connects, and the temporary's destructor closes the connection at once.
bool CanConnect (const std::string& address, int port) { return Connection (address, port).IsOpen(); }

Connection::Connection (const std::string& address, int port)
{
    socket = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto target = AddressOf (address, port);
    // On a failed connect the descriptor is closed and socket set to -1. IsOpen then reports false
    // and the destructor does not close it a second time.
    if (socket >= 0 && ::connect (socket, reinterpret_cast<const sockaddr*> (&target), sizeof (target)) != 0)
    {
        ::close (socket);
        socket = -1;
    }
}

Connection::~Connection()
{
    if (socket >= 0)
        ::close (socket);
}

bool Connection::Send (const std::string& text)
{
    // MSG_NOSIGNAL keeps a send to a closed peer from raising SIGPIPE. A partial send counts as
    // failure, and so does a send on socket -1.
    return ::send (socket, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t> (text.size());
}

std::optional<std::string> Connection::ReceiveOnce (std::chrono::milliseconds wait)
{
    if (! WaitReadable (socket, wait))
        return std::nullopt;
    char buffer[65536];
    // One recv of up to 64 KiB; a reply the server splits can take several calls.
    const auto count = ::recv (socket, buffer, sizeof (buffer), 0);
    if (count < 0)
        return std::nullopt;
    // A count of 0 means the peer closed, and it gives the empty string that callers treat as the
    // close.
    return std::string (buffer, static_cast<size_t> (count));
}

std::string Connection::ReceiveUntilClose (std::chrono::milliseconds wait)
{
    std::string whole;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // The loop stops at the deadline, on a timeout or error, or at the close, and returns whatever
    // arrived by then, so a timeout looks the same as a close. For example, with 5000 ms and parts
    // arriving at 10 ms and 20 ms before a close, both parts are joined and returned.
    while (std::chrono::steady_clock::now() < deadline)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
        const auto part = ReceiveOnce (left);
        if (! part || part->empty())
            break;
        whole += *part;
    }
    return whole;
}

UdpEndpoint::UdpEndpoint (const std::string& address, int port)
{
    socket = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    const auto local = AddressOf (address, port);
    // Broadcast is enabled before binding; if either step fails, the socket is closed and marked
    // -1.
    if (socket >= 0 && (::setsockopt (socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof (on)) != 0 ||
                        ::bind (socket, reinterpret_cast<const sockaddr*> (&local), sizeof (local)) != 0))
    {
        ::close (socket);
        socket = -1;
    }
}

UdpEndpoint::~UdpEndpoint()
{
    if (socket >= 0)
        ::close (socket);
}

bool UdpEndpoint::SendTo (const std::string& text, const std::string& address, int port)
{
    const auto target = AddressOf (address, port);
    // Succeeds only when the whole datagram went out in one call.
    return ::sendto (socket, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*> (&target),
                     sizeof (target)) == static_cast<ssize_t> (text.size());
}

std::optional<Datagram> UdpEndpoint::Receive (std::chrono::milliseconds wait)
{
    if (! WaitReadable (socket, wait))
        return std::nullopt;
    char buffer[65536];
    sockaddr_in sender {};
    socklen_t senderLength = sizeof (sender);
    const auto count =
        ::recvfrom (socket, buffer, sizeof (buffer), 0, reinterpret_cast<sockaddr*> (&sender), &senderLength);
    if (count < 0)
        return std::nullopt;
    char senderText[INET_ADDRSTRLEN] = {};
    ::inet_ntop (AF_INET, &sender.sin_addr, senderText, sizeof (senderText));
    return Datagram { std::string (buffer, static_cast<size_t> (count)), senderText };
}
} // namespace loopback
