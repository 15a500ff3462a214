/*
 * Starts a private Xvfb server and learns which display it took. The write end of a new pipe goes
 * on the command line after -displayfd and is also passed to StartChildProgram. The read end is
 * read until a newline carries the display number. If no valid number arrives within the bound,
 * Start stores a message in error and stops the child. Stop, which the destructor also calls,
 * clears display, so Running turns false.
 */
#include "XvfbServer.h"

#include "ChildProgram.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace
{
// Xvfb is up within a second or two; the bound only catches a server that hangs.
constexpr int startBoundMs = 20000;

// Reads the display number the server writes once it accepts connections.
std::string ReadDisplayNumber (int reader)
{
    std::string text;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (startBoundMs);

    // Pieces are collected until a newline arrives: reads of "1" and then "2\n" give "12".
    while (text.find ('\n') == std::string::npos)
    {
        // This is recomputed on each pass, so retries after EINTR and several short reads all
        // share one deadline.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds> (until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return {};

        pollfd ready { reader, POLLIN, 0 };
        const auto polled = poll (&ready, 1, static_cast<int> (left.count()));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return {};

        char buffer[32];
        const auto count = read (reader, buffer, sizeof (buffer));
        if (count < 0 && errno == EINTR)
            continue;
        // Zero bytes is end of file, meaning no process holds the write end any longer.
        if (count <= 0)
            return {};

        text.append (buffer, static_cast<size_t> (count));
    }

    text.erase (text.find ('\n'));
    return ! text.empty() && text.find_first_not_of ("0123456789") == std::string::npos ? text : std::string();
}
} // namespace

XvfbServer::XvfbServer (const std::string& screen) { Start (screen); }

XvfbServer::~XvfbServer() { Stop(); }

void XvfbServer::Start (const std::string& screen)
{
    int pipeEnds[2];
    if (pipe2 (pipeEnds, O_CLOEXEC) != 0)
    {
        error = std::string ("cannot make a pipe: ") + std::strerror (errno);
        return;
    }

    pid = StartChildProgram (
        { "Xvfb", "-displayfd", std::to_string (pipeEnds[1]), "-nolisten", "tcp", "-noreset", "-screen", "0", screen },
        pipeEnds[1]);
    // The parent's copy of the write end must be closed before reading, or an exited Xvfb would
    // never produce end of file.
    close (pipeEnds[1]);

    if (pid < 0)
    {
        error = std::string ("cannot start Xvfb: ") + std::strerror (errno);
        close (pipeEnds[0]);
        return;
    }

    const auto number = ReadDisplayNumber (pipeEnds[0]);
    close (pipeEnds[0]);

    if (number.empty())
    {
        error = "Xvfb (screen " + screen + ") named no display within " + std::to_string (startBoundMs / 1000) +
                " s; is it installed (package xvfb)?";
        Stop();
        return;
    }

    display = ":" + number;
}

void XvfbServer::Stop()
{
    StopChildProgram (pid);
    pid = -1;
    display.clear();
}

void XvfbServer::ExportDisplay() const { setenv ("DISPLAY", display.c_str(), 1); }
