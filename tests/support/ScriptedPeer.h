#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

// A TCP listener on a loopback address whose connections a test script serves, for
// the misbehaviours the emulator does not play. Without a script it never accepts,
// so connections stay in the kernel's queue and, once that is full, new ones hang.
class ScriptedPeer
{
public:
    using Script = std::function<void (int connection, const std::atomic<bool>& stop)>;

    ScriptedPeer (const std::string& address, int port, int backlog, Script scriptToRun)
        : script (std::move (scriptToRun))
    {
        listener = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt (listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof (on));

        sockaddr_in local {};
        local.sin_family = AF_INET;
        local.sin_port = htons (static_cast<std::uint16_t> (port));
        ::inet_pton (AF_INET, address.c_str(), &local.sin_addr);

        listening = ::bind (listener, reinterpret_cast<const sockaddr*> (&local), sizeof (local)) == 0 &&
                    ::listen (listener, backlog) == 0;

        if (listening && script)
            thread = std::thread ([this] { Serve(); });
    }

    ~ScriptedPeer()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
        ::close (listener);
    }

    bool IsListening() const { return listening; }

private:
    void Serve()
    {
        while (! stop)
        {
            pollfd entry { listener, POLLIN, 0 };
            if (::poll (&entry, 1, 50) <= 0)
                continue;

            const auto connection = ::accept (listener, nullptr, nullptr);
            if (connection < 0)
                continue;

            // A peer stuck in a send must not keep the destructor waiting.
            timeval limit { 1, 0 };
            ::setsockopt (connection, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof (limit));
            script (connection, stop);
            ::close (connection);
        }
    }

    Script script;
    int listener = -1;
    bool listening = false;
    std::atomic<bool> stop { false };
    std::thread thread;
};
