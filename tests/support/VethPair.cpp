/*
 * Builds a test veth pair by running ip commands in order: the names are checked and the namespace
 * must be private before anything is made, then the pair is added, its addresses assigned and both
 * ends brought up. Each failing command leaves its arguments, exit code and output in why; created
 * marks that the pair exists, so the destructor removes it even when a later step failed.
 */
#include "VethPair.h"

#include "NetworkSandbox.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>

extern char** environ;

namespace
{
// Besides the prefix, a name stays under 16 characters, the kernel's interface name limit counting
// the terminating zero.
bool IsTestName (const std::string& name) { return name.rfind ("qtest", 0) == 0 && name.size() < 16; }

// Runs the command without a shell; its output (stdout and stderr) goes to `output`.
int RunCommand (const std::vector<std::string>& arguments, std::string& output)
{
    std::array<int, 2> pipeEnds {};
    if (::pipe (pipeEnds.data()) != 0)
        return -1;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDERR_FILENO);
    // The child keeps the pipe's write end only as its stdout and stderr; the parent closes its
    // own write end below, so the read loop meets end of file once the child exits.
    posix_spawn_file_actions_addclose (&actions, pipeEnds[0]);

    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.c_str()));
    argv.push_back (nullptr);

    pid_t child = 0;
    const int spawned = ::posix_spawnp (&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    ::close (pipeEnds[1]);

    char buffer[512];
    ssize_t count = 0;
    while ((count = ::read (pipeEnds[0], buffer, sizeof (buffer))) > 0)
        output.append (buffer, static_cast<size_t> (count));
    ::close (pipeEnds[0]);

    // A failed spawn still drains the pipe first, which ends at once as no writer is left; -1 also
    // covers a failed wait and a child ended by a signal.
    if (spawned != 0)
        return -1;
    int status = 0;
    if (::waitpid (child, &status, 0) != child || ! WIFEXITED (status))
        return -1;
    return WEXITSTATUS (status);
}
} // namespace

VethPair::VethPair() : VethPair (Settings {}) {}

VethPair::VethPair (Settings wanted) : settings (std::move (wanted)) { available = Create(); }

VethPair::~VethPair()
{
    // Deleting one end removes its peer too.
    if (created)
        RunIp ({ "ip", "link", "del", settings.firstName });
}

bool VethPair::Create()
{
    if (! IsTestName (settings.firstName) || ! IsTestName (settings.secondName))
    {
        why = "veth names must start with \"qtest\" and be shorter than 16 characters";
        return false;
    }
    std::string sandboxWhy;
    if (! NetworkSandbox::IsPrivate (sandboxWhy))
    {
        why = "not in a private network namespace: " + sandboxWhy;
        return false;
    }
    if (! RunIp ({ "ip", "link", "add", settings.firstName, "type", "veth", "peer", "name", settings.secondName }))
        return false;
    // Set before the addresses are added, so a failure below still has the destructor delete the
    // half-made pair.
    created = true;

    const auto prefix = "/" + std::to_string (settings.prefixLength);
    if (! RunIp ({ "ip", "addr", "add", settings.firstAddress + prefix, "dev", settings.firstName }) ||
        ! RunIp ({ "ip", "addr", "add", settings.secondAddress + prefix, "dev", settings.secondName }))
        return false;

    for (const auto& address : settings.moreSecondAddresses)
        if (! RunIp ({ "ip", "addr", "add", address + prefix, "dev", settings.secondName }))
            return false;

    return RunIp ({ "ip", "link", "set", settings.firstName, "up" }) &&
           RunIp ({ "ip", "link", "set", settings.secondName, "up" });
}

bool VethPair::RunIp (const std::vector<std::string>& arguments)
{
    std::string output;
    const int result = RunCommand (arguments, output);
    if (result == 0)
        return true;
    why.clear();
    for (const auto& argument : arguments)
        why += argument + " ";
    why += "failed (" + std::to_string (result) + "): " + output;
    return false;
}
