/*
 * Runs one polling thread that owns the listener and a list of connections. A connection starts in
 * the reading phase. It then holds, pauses before sending, or finishes, and finished connections
 * are dropped, which closes their sockets, at the end of each pass. A pass opens or closes the
 * listener as SyncListener decides and polls for at most pollSliceMs. It then reads ready
 * connections, accepts new ones, and sends any paused reply that is due. Other threads see the
 * state only through the atomics and through the error text guarded by errorLock.
 */
#include "HttpServer.h"

#include "Sockets.h"

#include <vector>

namespace emulator
{
namespace
{
constexpr int pollSliceMs = 50;
constexpr std::size_t maximumRequestBytes = 64 * 1024;
constexpr std::size_t maximumConnections = 64;
constexpr auto sendLimit = std::chrono::milliseconds (2000);
const std::string requestEnd = "\r\n\r\n";
} // namespace

struct HttpServer::Connection
{
    enum class Phase
    {
        reading,
        holding,
        pausing,
        finished
    };

    FileDescriptor socket;
    std::string peerAddress;
    std::string received;
    Phase phase = Phase::reading;
    std::string rest;
    std::chrono::steady_clock::time_point resumeAt {};
};

HttpServer::HttpServer (in_addr address, int port, std::chrono::milliseconds splitPause, Handler handler)
    : address (address), port (port), splitPause (splitPause), handler (std::move (handler))
{
}

HttpServer::~HttpServer() { Stop(); }

bool HttpServer::Start (bool listen, std::string& error)
{
    // The flag is stored before the thread starts, so its first SyncListener sees it.
    listening = listen;
    if (listen)
    {
        // Binding here returns a busy-port error to the caller. When not listening, the thread
        // opens the socket later, after SetListening(true).
        listener = OpenTcpListener (address, port, error);
        if (! listener.IsValid())
            return false;
    }
    listenerOpen = listener.IsValid();
    stopRequested = false;
    thread = std::thread ([this] { Run(); });
    return true;
}

void HttpServer::Stop()
{
    // The thread checks stopRequested once per pass, so join waits about one poll slice.
    // Connections and the listener are closed only after the join because the thread uses them
    // without a lock.
    stopRequested = true;
    if (thread.joinable())
        thread.join();
    connections.clear();
    listener.Reset();
    listenerOpen = false;
}

void HttpServer::SetListening (bool listen) { listening = listen; }

std::string HttpServer::LastError() const
{
    std::lock_guard<std::mutex> guard (errorLock);
    return lastError;
}

void HttpServer::Run()
{
    while (! stopRequested)
    {
        SyncListener();
        // Refreshed each pass so that IsListening reflects what SyncListener just did.
        listenerOpen = listener.IsValid();

        std::vector<PollEntry> watched;
        std::vector<Connection*> watchedConnections;
        if (listener.IsValid())
            watched.push_back (Watch (listener.Get(), POLLIN));
        // Holding connections are still watched so that a client's close is noticed. Pausing
        // connections wait on their timer, not on poll.
        for (auto& connection : connections)
            if (connection.phase == Connection::Phase::reading || connection.phase == Connection::Phase::holding)
            {
                watched.push_back (Watch (connection.socket.Get(), POLLIN));
                // Pointers into the std::list stay valid while AcceptAll appends, because list
                // elements never move.
                watchedConnections.push_back (&connection);
            }

        PollSockets (watched.data(), watched.size(), pollSliceMs);

        // The listener, when open, sits at index 0 and the connections follow it. With the
        // listener open, watchedConnections[2] is therefore watched[3].
        const std::size_t firstConnection = listener.IsValid() ? 1 : 0;
        for (std::size_t index = 0; index < watchedConnections.size(); ++index)
            if (watched[firstConnection + index].revents != 0)
                ReadFrom (*watchedConnections[index]);
        if (firstConnection == 1 && (watched[0].revents & POLLIN) != 0)
            AcceptAll();

        ResumePaused();
        // Erasing a finished connection destroys its FileDescriptor, which closes the socket.
        connections.remove_if ([] (const Connection& connection)
                               { return connection.phase == Connection::Phase::finished; });
        openConnections = static_cast<int> (connections.size());
    }
}

void HttpServer::SyncListener()
{
    if (! listening)
    {
        listener.Reset();
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (listener.IsValid() || now < nextListenAttempt)
        return;
    // nextListenAttempt starts at the clock's epoch, so the first attempt is immediate; failed
    // attempts repeat at most once a second. lastError takes each attempt's text, replacing the
    // previous one.
    nextListenAttempt = now + std::chrono::seconds (1);
    std::string error;
    listener = OpenTcpListener (address, port, error);
    std::lock_guard<std::mutex> guard (errorLock);
    lastError = error;
}

void HttpServer::AcceptAll()
{
    while (true)
    {
        sockaddr_in peer {};
        // The listener is non-blocking, so the loop drains every pending connection and ends when
        // accept reports none.
        FileDescriptor socket (AcceptConnection (listener.Get(), peer));
        if (! socket.IsValid())
            return;
        // Over the limit, the accepted socket is closed at once as it leaves scope.
        if (connections.size() >= maximumConnections)
            continue;
        // TCP_NODELAY makes each send, including the first half of a split reply, go out at once
        // rather than wait to coalesce.
        SetFlag (socket.Get(), IPPROTO_TCP, TCP_NODELAY);
        Connection connection;
        connection.socket = std::move (socket);
        connection.peerAddress = FormatIpv4 (peer.sin_addr);
        connections.push_back (std::move (connection));
    }
}

void HttpServer::ReadFrom (Connection& connection)
{
    char buffer[4096];
    const auto count = ReceiveBytes (connection.socket.Get(), buffer, sizeof (buffer));
    // Readiness with nothing to read, or an interrupted call, is left for the next poll.
    if (count < 0 && WouldBlock (LastSocketError()))
        return;
    if (count <= 0)
    {
        // The peer closed (a reachability test does so without sending) or the link broke.
        connection.phase = Connection::Phase::finished;
        return;
    }
    // While holding, incoming bytes are read and discarded only so that a later close is seen.
    if (connection.phase != Connection::Phase::reading)
        return;
    connection.received.append (buffer, static_cast<std::size_t> (count));
    // A request is complete at its blank line, or once 64 KiB have arrived without one. Anything
    // after the blank line in the same read goes to the handler as well.
    if (connection.received.find (requestEnd) != std::string::npos || connection.received.size() >= maximumRequestBytes)
        Respond (connection);
}

void HttpServer::Respond (Connection& connection)
{
    auto action = handler (connection.received, connection.peerAddress);
    switch (action.kind)
    {
        case HttpAction::Kind::holdOpen:
            connection.phase = Connection::Phase::holding;
            return;
        case HttpAction::Kind::closeAtOnce:
            connection.phase = Connection::Phase::finished;
            return;
        case HttpAction::Kind::splitReply:
        {
            // For 11 bytes, 5 are sent now and 6 after splitPause. No shutdown comes in between,
            // so the client sees a stall in the middle of the reply.
            const auto half = action.text.size() / 2;
            SendWhole (connection.socket.Get(), action.text.substr (0, half), sendLimit);
            connection.rest = action.text.substr (half);
            connection.resumeAt = std::chrono::steady_clock::now() + splitPause;
            connection.phase = Connection::Phase::pausing;
            return;
        }
        case HttpAction::Kind::lateReply:
            // Nothing is sent now; ResumePaused sends the whole text once resumeAt passes.
            connection.rest = std::move (action.text);
            connection.resumeAt = std::chrono::steady_clock::now() + action.delay;
            connection.phase = Connection::Phase::pausing;
            return;
        case HttpAction::Kind::reply:
            SendWhole (connection.socket.Get(), action.text, sendLimit);
            // Half-closing marks the end of the reply for the client before the socket is closed
            // on removal.
            ShutdownSending (connection.socket.Get());
            connection.phase = Connection::Phase::finished;
            return;
    }
}

void HttpServer::ResumePaused()
{
    // Checked once per pass, so a pause can end up to one poll slice late.
    const auto now = std::chrono::steady_clock::now();
    for (auto& connection : connections)
        if (connection.phase == Connection::Phase::pausing && now >= connection.resumeAt)
        {
            SendWhole (connection.socket.Get(), connection.rest, sendLimit);
            ShutdownSending (connection.socket.Get());
            connection.phase = Connection::Phase::finished;
        }
}
} // namespace emulator
