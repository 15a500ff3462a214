// quell-with-xvfb [--screen WxHxD] [--window-manager] COMMAND [ARGUMENT...]
//
// Runs the command with DISPLAY set to a virtual X server of its own (XvfbServer.h),
// which ends with the command; with --window-manager, openbox manages that server's
// windows (WindowManager.h). Exits with the command's code (128 + the signal that
// ended it); 125 when the server or the command could not be started.

#include "WindowManager.h"
#include "XvfbServer.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr int cannotStart = 125;

std::atomic<pid_t> command { -1 };

// The wrapper stands in for the command: what would end it is handed on, and the
// wrapper ends when the command does.
void HandOn (int signal)
{
    const pid_t target = command.load();
    if (target > 0)
        kill (target, signal);
}

int Usage()
{
    std::fprintf (stderr, "usage: quell-with-xvfb [--screen WxHxD] [--window-manager] COMMAND [ARGUMENT...]\n");
    return cannotStart;
}
} // namespace

int main (int argc, char** argv)
{
    int first = 1;
    std::string screen = XvfbServer::defaultScreen;

    bool windowManaged = false;

    if (argc > first + 1 && std::strcmp (argv[first], "--screen") == 0)
    {
        screen = argv[first + 1];
        first += 2;
    }
    if (first < argc && std::strcmp (argv[first], "--window-manager") == 0)
    {
        windowManaged = true;
        ++first;
    }

    if (first >= argc)
        return Usage();

    XvfbServer server (screen);
    if (! server.Running())
    {
        std::fprintf (stderr, "quell-with-xvfb: %s\n", server.Error().c_str());
        return cannotStart;
    }

    server.ExportDisplay();

    std::unique_ptr<WindowManager> manager;
    if (windowManaged)
    {
        manager = std::make_unique<WindowManager>();
        if (! manager->Running())
        {
            std::fprintf (stderr, "quell-with-xvfb: %s\n", manager->Error().c_str());
            return cannotStart;
        }
    }

    for (const int signal : { SIGTERM, SIGINT, SIGHUP })
        std::signal (signal, HandOn);

    const auto parent = getpid();
    const pid_t child = fork();

    if (child == 0)
    {
        prctl (PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit (cannotStart);

        execvp (argv[first], argv + first);
        std::fprintf (stderr, "quell-with-xvfb: cannot run %s: %s\n", argv[first], std::strerror (errno));
        _exit (cannotStart);
    }

    if (child < 0)
    {
        std::perror ("quell-with-xvfb: fork");
        return cannotStart;
    }

    command = child;
    int status = 0;

    while (waitpid (child, &status, 0) < 0)
        if (errno != EINTR)
            return cannotStart;

    if (WIFSIGNALED (status))
        return 128 + WTERMSIG (status);

    return WEXITSTATUS (status);
}
