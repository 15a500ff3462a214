#pragma once

#include "FileDescriptor.h"

#include <netinet/in.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace updateserver
{
// How the emulated update server answers.
enum class Mode
{
    update,     // an update exists; the reply names the download path
    latest,     // no update
    notFound,   // a reply with "404" in it
    uncuttable, // a reply without the colons a reader needs
    silent,     // reads the request and never answers
    redirect,   // sends the client through `redirects` redirects, then answers as `update`
    huge,       // an endless reply, sent until the client gives up
    stalled,    // sends the headers and the first bytes of the body, then nothing more
    trickle     // sends the body a few bytes at a time, at `trickleBytesPerSecond`
};

struct Config
{
    Mode mode = Mode::update;
    std::string downloadPath = "/downloads/quellmarindovastrel-2_4_0.zip";
    int redirects = 3;
    bool declareHugeLength = true; // huge: announce a length of 4 GiB, or send without one
    // stalled: the body bytes sent before the silence (an update reply's first bytes, then
    // filler when more are asked for); the length announced is always larger.
    std::size_t stallAfterBytes = 11;
    // trickle: the rate, and whether the reply is the update reply (announced length) or
    // goes on without end and without a length.
    int trickleBytesPerSecond = 200;
    bool trickleEndless = true;
};

// The reply bodies of the modes, as the server sends them.
std::string UpdateBody (const std::string& downloadPath);
std::string LatestBody();
std::string NotFoundBody();
std::string UncuttableBody();

// The maker's update server, played over HTTP on one address and port. Every request is
// recorded byte for byte.
class UpdateServer
{
public:
    explicit UpdateServer (Config config);
    ~UpdateServer();
    UpdateServer (const UpdateServer&) = delete;
    UpdateServer& operator= (const UpdateServer&) = delete;

    // Binds at once (port 0: any free one) and starts serving.
    bool Start (in_addr address, int port, std::string& error);
    void Stop();

    int Port() const noexcept { return boundPort; }

    // The bytes of every request received so far, in order.
    std::vector<std::string> Requests() const;
    // The bytes of the reply bodies sent so far.
    std::size_t BytesSent() const noexcept { return bytesSent; }
    // stalled and trickle: the replies whose first body bytes have been sent.
    int RepliesBegun() const noexcept { return repliesBegun; }

private:
    void Run();
    void Serve (int connection);
    bool ReadRequest (int connection, std::string& request);
    void Answer (int connection, const std::string& request);
    void SendHuge (int connection);
    void SendStalled (int connection);
    void SendTrickle (int connection);
    // Holds the connection without sending until the client closes it or the server stops.
    void HoldSilent (int connection);
    bool SendAll (int connection, const std::string& bytes);

    const Config config;
    emulator::FileDescriptor listener;
    int boundPort = 0;
    std::atomic<bool> stopRequested { false };
    std::atomic<std::size_t> bytesSent { 0 };
    std::atomic<int> repliesBegun { 0 };
    mutable std::mutex requestLock;
    std::vector<std::string> requests;
    std::thread thread;
    std::vector<std::thread> connectionThreads; // the accepting thread's own
};
} // namespace updateserver
