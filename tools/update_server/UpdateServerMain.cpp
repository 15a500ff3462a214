// quell-update-server: plays the maker's update server over HTTP until SIGINT/SIGTERM or
// the given time, and prints every request it gets.

#include "CommandLine.h"
#include "NetworkGuard.h"
#include "Sockets.h"
#include "UpdateServer.h"

#include <chrono>
#include <iostream>
#include <map>
#include <string>
#include <thread>

namespace
{
void PrintUsage()
{
    std::cerr << "usage: quell-update-server [--address ADDRESS] [--port PORT] [--mode MODE]\n"
                 "                           [--download-path PATH] [--redirects N] [--rate N] [--seconds N]\n"
                 "  ADDRESS  a loopback address (default 127.0.0.1)\n"
                 "  PORT     default 8080; 0 picks a free one (printed at the start)\n"
                 "  MODE     update (default), latest, not-found, uncuttable, silent, redirect, huge,\n"
                 "           stalled (headers and a few bytes, then silence),\n"
                 "           trickle (an endless reply at RATE bytes a second, default 200)\n";
}

} // namespace

int main (int argc, char** argv)
{
    // Checked before any option is read or any socket is opened.
    NetworkGuard::ExitUnlessPrivate (argv[0]);

    const std::map<std::string, updateserver::Mode> modes {
        { "update", updateserver::Mode::update },      { "latest", updateserver::Mode::latest },
        { "not-found", updateserver::Mode::notFound }, { "uncuttable", updateserver::Mode::uncuttable },
        { "silent", updateserver::Mode::silent },      { "redirect", updateserver::Mode::redirect },
        { "huge", updateserver::Mode::huge },          { "stalled", updateserver::Mode::stalled },
        { "trickle", updateserver::Mode::trickle },
    };

    updateserver::Config config;
    std::string addressText = "127.0.0.1";
    // seconds 0 means run until a stop signal.
    int port = 8080, seconds = 0;

    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        // Every option takes a value, so an option given last, without one, is rejected with the
        // usage text.
        const bool hasValue = i + 1 < argc;
        const std::string value = hasValue ? argv[i + 1] : "";
        bool ok = hasValue;
        if (option == "--address")
            addressText = value;
        else if (option == "--port")
            ok = ok && emulator::ReadCount (value, port) && port <= 65535;
        else if (option == "--mode")
            ok = ok && modes.count (value) == 1 && ((config.mode = modes.at (value)), true);
        else if (option == "--download-path")
            config.downloadPath = value;
        else if (option == "--redirects")
            ok = ok && emulator::ReadCount (value, config.redirects);
        else if (option == "--rate")
            ok = ok && emulator::ReadCount (value, config.trickleBytesPerSecond) && config.trickleBytesPerSecond > 0;
        else if (option == "--seconds")
            ok = ok && emulator::ReadCount (value, seconds);
        else
            ok = false;

        if (! ok)
        {
            PrintUsage();
            return 1;
        }
        // Skips the value that was just read.
        ++i;
    }

    const auto address = emulator::ParseIpv4 (addressText);
    if (! address)
    {
        PrintUsage();
        return 1;
    }

    // Signals are caught before the server starts, so a stop signal always reaches the loop below
    // and then Stop.
    emulator::CatchStopSignals();

    updateserver::UpdateServer server (config);
    if (std::string error; ! server.Start (*address, port, error))
    {
        std::cerr << "quell-update-server: " << error << "\n";
        return 1;
    }
    // Prints the real port, which is the one the system chose when 0 was given.
    std::cout << "listening on " << addressText << ":" << server.Port() << std::endl;

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (seconds);
    std::size_t printed = 0;
    // Every 50 ms, prints the request line of each request not yet shown. printed keeps the count
    // already printed.
    while (! emulator::StopSignalled() && (seconds == 0 || std::chrono::steady_clock::now() < end))
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        const auto requests = server.Requests();
        for (; printed < requests.size(); ++printed)
            std::cout << "request | " << requests[printed].substr (0, requests[printed].find ("\r\n")) << std::endl;
    }
    // Joins every server thread before main returns.
    server.Stop();
    return 0;
}
