#include "XvfbServer.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Xvfb is up within a second or two; the bound only catches a server that hangs.
constexpr int startBoundMs = 20000;
constexpr auto stopBound = std::chrono::seconds (5);

// In the child between fork and exec: only async-signal-safe calls, so everything the
// call needs is made before the fork.
[[noreturn]] void ExecServer (int displayWriter, pid_t parent, char* const* arguments)
{
    // The server must not outlive the test, whatever ends the test.
    prctl (PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit (127);

    const int quiet = open ("/dev/null", O_WRONLY);
    if (quiet >= 0)
    {
        dup2 (quiet, STDOUT_FILENO);
        dup2 (quiet, STDERR_FILENO);
    }

    // The descriptor the server writes its display number to must survive exec.
    fcntl (displayWriter, F_SETFD, 0);
    execvp (arguments[0], arguments);
    _exit (127);
}

// Reads the display number the server writes once it accepts connections.
std::string ReadDisplayNumber (int reader)
{
    std::string text;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (startBoundMs);

    while (text.find ('\n') == std::string::npos)
    {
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

    std::vector<std::string> words { "Xvfb",      "-displayfd", std::to_string (pipeEnds[1]),
                                     "-nolisten", "tcp",        "-noreset",
                                     "-screen",   "0",          screen };
    std::vector<char*> arguments;
    for (auto& word : words)
        arguments.push_back (word.data());
    arguments.push_back (nullptr);

    const auto parent = getpid();
    pid = fork();

    if (pid == 0)
        ExecServer (pipeEnds[1], parent, arguments.data());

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
    if (pid <= 0)
        return;

    kill (pid, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + stopBound;

    while (waitpid (pid, nullptr, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > until)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
            break;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    pid = -1;
    display.clear();
}

void XvfbServer::ExportDisplay() const { setenv ("DISPLAY", display.c_str(), 1); }
