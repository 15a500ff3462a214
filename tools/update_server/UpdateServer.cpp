/*
 * Serves fixed HTTP replies on one listening socket. Start binds the socket and runs an accept
 * loop (Run) on its own thread, and that loop gives each accepted connection a thread of its own.
 * Each connection thread reads one request until the headers and any announced body have arrived,
 * records it under requestLock, and answers it the way config.mode says. Every wait and send polls
 * in pollMs slices and checks stopRequested, so Stop can join the accept loop, which in turn joins
 * every connection thread. The counters bytesSent and repliesBegun are atomics because other
 * threads read them while connections write them.
 */
#include "UpdateServer.h"

#include "Sockets.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdlib>

namespace updateserver
{
namespace
{
// Once this many bytes have arrived, ReadRequest stops reading and the connection gets no answer.
constexpr std::size_t maxRequestBytes = 64 * 1024;
// Every wait in this file is cut into slices of this length, so stopRequested is noticed within
// about 50 ms.
constexpr int pollMs = 50;

// extraHeaders goes straight before "Connection: close", so each of its lines must end in CRLF.
// For example, Reply ("302 Found", "Location: /hop/1\r\n", {}) gives a head with Content-Length:
// 0.
std::string Reply (const std::string& status, const std::string& extraHeaders, const std::string& body)
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string (body.size()) +
           "\r\n" + extraHeaders + "Connection: close\r\n\r\n" + body;
}

// The request target of "METHOD TARGET HTTP/1.1".
std::string TargetOf (const std::string& request)
{
    // For "GET /hop/2 HTTP/1.1", first is 3 and second is 10, so the result is substr (4, 6),
    // which is "/hop/2". With fewer than two spaces the result is empty.
    const auto first = request.find (' ');
    const auto second = first == std::string::npos ? first : request.find (' ', first + 1);
    return second == std::string::npos ? std::string() : request.substr (first + 1, second - first - 1);
}

// Only the head is lowered, so the name matches in any case. The search includes the CRLF before
// the name, so the request line can never match. Without the header the length is 0, and strtoul
// also gives 0 for a value that does not start with digits.
std::size_t ContentLength (const std::string& head)
{
    std::string lower = head;
    for (auto& c : lower)
        c = static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
    const std::string name = "\r\ncontent-length:";
    const auto at = lower.find (name);
    return at == std::string::npos
               ? 0
               : static_cast<std::size_t> (std::strtoul (head.c_str() + at + name.size(), nullptr, 10));
}
} // namespace

// A bare key-value text with no braces. downloadPath is put in as it is, without escaping.
std::string UpdateBody (const std::string& downloadPath)
{
    return "\"version\":\"2_4_0\",\"update\":true,\"download\":\"" + downloadPath + "\"";
}

std::string LatestBody() { return "\"version\":\"2_3_10\",\"update\":false,\"download\":\"\""; }

std::string NotFoundBody() { return "Error 404: no information for this device"; }

std::string UncuttableBody() { return "nothing to read here"; }

UpdateServer::UpdateServer (Config configToUse) : config (std::move (configToUse)) {}

// Stopping here joins every thread before config, the listener and the request list are destroyed.
UpdateServer::~UpdateServer() { Stop(); }

bool UpdateServer::Start (in_addr address, int port, std::string& error)
{
    listener = emulator::OpenTcpListener (address, port, error);
    if (! listener.IsValid())
        return false;

    sockaddr_in bound {};
    socklen_t size = sizeof (bound);
    ::getsockname (listener.Get(), reinterpret_cast<sockaddr*> (&bound), &size);
    // Reads back the port actually bound, so a request for port 0 reports the port the system
    // chose. The thread starts only after this, so Port() is valid as soon as Start returns.
    boundPort = ntohs (bound.sin_port);
    thread = std::thread ([this] { Run(); });
    return true;
}

void UpdateServer::Stop()
{
    // Set before the join so that the accept loop and every connection loop end. Run joins the
    // connection threads itself before the join here returns.
    stopRequested = true;
    if (thread.joinable())
        thread.join();
    listener.Reset();
}

std::vector<std::string> UpdateServer::Requests() const
{
    const std::lock_guard<std::mutex> hold (requestLock);
    // Returns a copy under the lock, so the caller can read it while connection threads keep
    // appending.
    return requests;
}

void UpdateServer::Run()
{
    while (! stopRequested)
    {
        pollfd wait { listener.Get(), POLLIN, 0 };
        // A timeout or an interrupted poll only goes back to check stopRequested.
        if (::poll (&wait, 1, pollMs) <= 0)
            continue;

        const int accepted = ::accept (listener.Get(), nullptr, nullptr);
        if (accepted < 0)
            continue;

        // One thread per connection, so a client held in silence keeps no other waiting.
        connectionThreads.emplace_back (
            [this, accepted]
            {
                // The connection's descriptor belongs to the thread's FileDescriptor for as long
                // as it serves.
                const emulator::FileDescriptor connection (accepted);
                Serve (connection.Get());
            });
    }

    // Only the accepting thread touches connectionThreads, so no lock is needed. They are joined
    // once stopping has been asked for.
    for (auto& connectionThread : connectionThreads)
        connectionThread.join();
    connectionThreads.clear();
}

void UpdateServer::Serve (int connection)
{
    std::string request;
    if (! ReadRequest (connection, request))
        return;

    {
        const std::lock_guard<std::mutex> hold (requestLock);
        // The request is recorded before any reply, so a client that got an answer finds its
        // request in Requests(). A request that never arrives whole is neither recorded nor
        // answered.
        requests.push_back (request);
    }
    Answer (connection, request);
}

bool UpdateServer::ReadRequest (int connection, std::string& request)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    char buffer[4096];

    while (! stopRequested && std::chrono::steady_clock::now() < end && request.size() < maxRequestBytes)
    {
        // The request is complete once the blank line is in and the bytes after it reach
        // Content-Length. For example, with the blank line at offset 100 and a length of 20, it
        // needs at least 124 bytes.
        if (const auto head = request.find ("\r\n\r\n"); head != std::string::npos)
            if (request.size() >= head + 4 + ContentLength (request.substr (0, head + 2)))
                return true;

        pollfd wait { connection, POLLIN, 0 };
        if (::poll (&wait, 1, pollMs) <= 0)
            continue;

        const auto got = ::recv (connection, buffer, sizeof (buffer), 0);
        // Both a closed peer (0) and an error drop the request.
        if (got <= 0)
            return false;
        request.append (buffer, static_cast<std::size_t> (got));
    }
    return false;
}

void UpdateServer::Answer (int connection, const std::string& request)
{
    switch (config.mode)
    {
        case Mode::update:
            SendAll (connection, Reply ("200 OK", {}, UpdateBody (config.downloadPath)));
            return;
        case Mode::latest:
            SendAll (connection, Reply ("200 OK", {}, LatestBody()));
            return;
        case Mode::notFound:
            // The status is still 200. Only the body carries "404".
            SendAll (connection, Reply ("200 OK", {}, NotFoundBody()));
            return;
        case Mode::uncuttable:
            SendAll (connection, Reply ("200 OK", {}, UncuttableBody()));
            return;
        case Mode::silent:
            HoldSilent (connection);
            return;
        case Mode::redirect:
        {
            // `redirects` redirects in all: /hop/1, /hop/2 ... and last to /final?done, which answers.
            const auto target = TargetOf (request);
            // With the default of 3 redirects: "/" has hop 0 and goes to /hop/1, which goes to
            // /hop/2. Hop 2 is not below 2, so the client goes to /final?done, which answers like
            // update. Any target that does not start with /hop/ counts as hop 0.
            const auto hop = target.rfind ("/hop/", 0) == 0 ? std::atoi (target.c_str() + 5) : 0;
            if (target.find ("?done") != std::string::npos || config.redirects <= 0)
                SendAll (connection, Reply ("200 OK", {}, UpdateBody (config.downloadPath)));
            else if (hop < config.redirects - 1)
                SendAll (connection, Reply ("302 Found", "Location: /hop/" + std::to_string (hop + 1) + "\r\n", {}));
            else
                SendAll (connection, Reply ("302 Found", "Location: /final?done\r\n", {}));
            return;
        }
        case Mode::huge:
            SendHuge (connection);
            return;
        case Mode::stalled:
            SendStalled (connection);
            return;
        case Mode::trickle:
            SendTrickle (connection);
            return;
    }
}

void UpdateServer::HoldSilent (int connection)
{
    while (! stopRequested)
    {
        pollfd wait { connection, POLLIN, 0 };
        char byte;
        // Bytes the client sends are read one at a time and thrown away. Only a close or an error
        // ends the hold.
        if (::poll (&wait, 1, pollMs) > 0 && ::recv (connection, &byte, 1, 0) <= 0)
            return;
    }
}

void UpdateServer::SendStalled (int connection)
{
    auto body = UpdateBody (config.downloadPath);
    // Pads the body with spaces to at least stallAfterBytes + 1, so the announced length always
    // exceeds what is sent. With the default of 11, only the first 11 bytes of the update body go
    // out.
    body.resize (std::max (body.size(), config.stallAfterBytes + 1), ' ');
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string (body.size()) +
        "\r\nConnection: close\r\n\r\n";
    if (! SendAll (connection, head + body.substr (0, config.stallAfterBytes)))
        return;
    ++repliesBegun;
    HoldSilent (connection);
}

void UpdateServer::SendTrickle (int connection)
{
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";
    const auto body = UpdateBody (config.downloadPath);
    if (! config.trickleEndless)
        head += "Content-Length: " + std::to_string (body.size()) + "\r\n";
    if (! SendAll (connection, head + "Connection: close\r\n\r\n"))
        return;

    // Ten pieces a second; the endless reply repeats the update reply, comma-separated.
    constexpr int piecesPerSecond = 10;
    // At the default of 200 bytes a second, each piece is 20 bytes every 100 ms. A rate below 10
    // still sends 1 byte per piece.
    const auto pieceBytes = static_cast<std::size_t> (std::max (1, config.trickleBytesPerSecond / piecesPerSecond));
    const auto interval = std::chrono::milliseconds (1000 / piecesPerSecond);
    auto next = std::chrono::steady_clock::now();
    std::size_t at = 0;
    const auto endless = body + ",";

    while (! stopRequested && (config.trickleEndless || at < body.size()))
    {
        const auto& source = config.trickleEndless ? endless : body;
        std::string piece;
        while (piece.size() < pieceBytes && (config.trickleEndless || at < body.size()))
            piece += source[at++ % source.size()];
        if (! SendAll (connection, piece))
            return;
        // at counts every byte sent so far, so it equals the piece's size only after the first
        // piece. Each connection therefore counts once.
        if (at == piece.size())
            ++repliesBegun;

        // Adding to the previous deadline, rather than to now, keeps the rate from drifting by the
        // time each send takes.
        next += interval;
        while (! stopRequested && std::chrono::steady_clock::now() < next)
        {
            // A client that closes ends the reply at once.
            pollfd wait { connection, POLLIN, 0 };
            char byte;
            // With MSG_DONTWAIT this only takes a byte that is already there. A result of 0 means
            // the client closed, and bytes it sent are dropped.
            if (::poll (&wait, 1, 10) > 0 && ::recv (connection, &byte, 1, MSG_DONTWAIT) == 0)
                return;
        }
    }
    if (! config.trickleEndless)
        HoldSilent (connection); // until the client has read it all and closes
}

void UpdateServer::SendHuge (int connection)
{
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";
    if (config.declareHugeLength)
        head += "Content-Length: 4294967296\r\n";
    head += "Connection: close\r\n\r\n";
    if (! SendAll (connection, head))
        return;

    // Text that a reader could cut, repeated until the client closes the connection.
    std::string chunk;
    // Builds a chunk of at least 64 KiB of comma-separated update bodies, sent again and again
    // until SendAll fails or stopping is asked for.
    while (chunk.size() < 64 * 1024)
        chunk += UpdateBody (config.downloadPath) + ",";
    while (! stopRequested && SendAll (connection, chunk))
    {
    }
}

bool UpdateServer::SendAll (int connection, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size())
    {
        if (stopRequested)
            return false;

        pollfd wait { connection, POLLOUT, 0 };
        const int ready = ::poll (&wait, 1, pollMs);
        // An error or a hang-up on the socket ends the send at once, with no further writes.
        if (ready < 0 || (ready > 0 && (wait.revents & (POLLERR | POLLHUP)) != 0))
            return false;
        if (ready == 0)
            continue;

        // MSG_NOSIGNAL makes a write to a closed peer fail here instead of raising SIGPIPE.
        const auto put = ::send (connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (put <= 0)
            return false;
        sent += static_cast<std::size_t> (put);
        // Counts every byte written, head lines included, across all connections.
        bytesSent += static_cast<std::size_t> (put);
    }
    return true;
}
} // namespace updateserver
