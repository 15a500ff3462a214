/*
 * Starts helper programs with fork and execvp, and stops them with SIGTERM, then with SIGKILL once
 * a time bound has passed. The argument array is built before the fork, so the child makes only
 * async-signal-safe calls before exec.
 */
#include "ChildProgram.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
constexpr auto stopBound = std::chrono::seconds (5);

// In the child between fork and exec: only async-signal-safe calls, so everything the
// call needs is made before the fork.
[[noreturn]] void ExecChild (int inheritedFd, pid_t parent, char* const* arguments)
{
    // The death signal is set first and the parent checked after: a parent that died before prctl
    // has left the child re-parented, so the child ends at once.
    prctl (PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit (127);

    const int quiet = open ("/dev/null", O_WRONLY);
    if (quiet >= 0)
    {
        dup2 (quiet, STDOUT_FILENO);
        dup2 (quiet, STDERR_FILENO);
    }

    // Clearing FD_CLOEXEC lets this one descriptor survive execvp.
    if (inheritedFd >= 0)
        fcntl (inheritedFd, F_SETFD, 0);
    execvp (arguments[0], arguments);
    _exit (127);
}
} // namespace

pid_t StartChildProgram (const std::vector<std::string>& words, int inheritedFd)
{
    std::vector<std::string> copies (words);
    std::vector<char*> arguments;
    for (auto& word : copies)
        arguments.push_back (word.data());
    arguments.push_back (nullptr);

    const auto parent = getpid();
    const pid_t pid = fork();
    if (pid == 0)
        ExecChild (inheritedFd, parent, arguments.data());
    return pid;
}

void StopChildProgram (pid_t pid)
{
    if (pid <= 0)
        return;

    kill (pid, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + stopBound;

    // Polls every 10 ms; a failing waitpid also ends the loop.
    while (waitpid (pid, nullptr, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > until)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
            return;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
}

bool ChildProgramRuns (pid_t pid) { return pid > 0 && waitpid (pid, nullptr, WNOHANG) == 0; }
