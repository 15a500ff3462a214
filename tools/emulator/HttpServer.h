#pragma once

#include "FileDescriptor.h"
#include "HttpEndpoints.h"

#include "SocketApi.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

namespace emulator
{
// The device's port 80: accepts connections, hands each complete request to the handler and
// carries out the action it returns. One thread polls the listener and every connection with
// short time-outs, so a client that never sends holds nothing up and Stop ends it promptly.
class HttpServer
{
public:
    using Handler = std::function<HttpAction (const std::string& request, const std::string& peerAddress)>;

    HttpServer (in_addr address, int port, std::chrono::milliseconds splitPause, Handler handler);
    ~HttpServer();
    HttpServer (const HttpServer&) = delete;
    HttpServer& operator= (const HttpServer&) = delete;

    // Binds at once when listening (so a busy port is reported here) and starts the thread.
    bool Start (bool listen, std::string& error);
    void Stop();
    // Opens or closes the listening socket; the server thread carries it out.
    void SetListening (bool listen);
    // Whether the server thread has the listening socket open now.
    bool IsListening() const noexcept { return listenerOpen; }
    // The last failure to reopen the listener while running, if any.
    std::string LastError() const;
    // Connections that a client holds open, answered or not (a client's close is seen within
    // the thread's poll).
    int OpenConnections() const noexcept { return openConnections; }

private:
    struct Connection;

    void Run();
    void SyncListener();
    void AcceptAll();
    void ReadFrom (Connection& connection);
    void Respond (Connection& connection);
    void ResumePaused();

    const in_addr address;
    const int port;
    const std::chrono::milliseconds splitPause;
    Handler handler;

    std::atomic<bool> stopRequested { false };
    std::atomic<bool> listening { true };
    std::atomic<bool> listenerOpen { false };
    std::atomic<int> openConnections { 0 };
    FileDescriptor listener;
    std::list<Connection> connections;
    std::chrono::steady_clock::time_point nextListenAttempt {};

    mutable std::mutex errorLock;
    std::string lastError;
    std::thread thread;
};
} // namespace emulator
