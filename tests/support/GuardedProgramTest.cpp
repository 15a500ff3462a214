// The guarded programs themselves, each started in a network namespace of its own that the
// test makes below the suite's private one: refused where an interface that is not the
// tests' own exists, started where only loopback (and test veth pairs) are.

#include "NetworkGuard.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace
{
// exitCode stays -1 when the program could not be started or did not exit normally.
struct Outcome
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string ReadWhole (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Runs the command without a shell, with its output in two scratch files.
Outcome Run (const std::vector<std::string>& arguments)
{
    // mkdtemp fills in the XXXXXX in place, hence the mutable string. On failure the default
    // Outcome comes back: exit code -1 with no output.
    std::string folder =
        std::string (std::getenv ("TMPDIR") != nullptr ? std::getenv ("TMPDIR") : "/tmp") + "/quell-guard-XXXXXX";
    if (::mkdtemp (folder.data()) == nullptr)
        return {};
    const auto outPath = folder + "/out";
    const auto errPath = folder + "/err";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // Standard input reads nothing, so a program that reads it cannot wait on the terminal.
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.c_str()));
    argv.push_back (nullptr);

    Outcome outcome;
    pid_t child = 0;
    // posix_spawnp searches PATH for argv[0]. The files are read only after waitpid has seen the
    // program end; when the spawn failed, they read back empty.
    if (::posix_spawnp (&child, argv[0], &actions, nullptr, argv.data(), environ) == 0)
    {
        int status = 0;
        if (::waitpid (child, &status, 0) == child && WIFEXITED (status))
            outcome.exitCode = WEXITSTATUS (status);
    }
    posix_spawn_file_actions_destroy (&actions);

    outcome.out = ReadWhole (outPath);
    outcome.err = ReadWhole (errPath);
    ::unlink (outPath.c_str());
    ::unlink (errPath.c_str());
    ::rmdir (folder.c_str());
    return outcome;
}

// The program runs in a new network namespace, after `setup` (shell commands) made its
// interfaces; `unshareOptions` may add a PID namespace.
Outcome RunInChildNamespace (const std::string& setup, const std::vector<std::string>& program,
                             const std::vector<std::string>& unshareOptions = {})
{
    std::vector<std::string> command { "unshare", "-n" };
    command.insert (command.end(), unshareOptions.begin(), unshareOptions.end());
    // The words become unshare -n, the options, --, then sh -c with the script "ip link set lo up
    // && SETUP exec "$@"", then guarded and the program's words. guarded is the shell's $0 and the
    // program's words are its $@. So setup must be empty or end in "&& ", and exec replaces the
    // shell, making the exit code the program's own.
    command.insert (command.end(), { "--", "sh", "-c", "ip link set lo up && " + setup + "exec \"$@\"", "guarded" });
    command.insert (command.end(), program.begin(), program.end());
    return Run (command);
}

bool CanMakeChildNamespaces (std::string& why)
{
    // Makes the same kind of bridge the refusal test needs. When that fails, the shell's stderr
    // becomes the reason for skipping.
    const auto probe = RunInChildNamespace ("ip link add qbr0 type bridge && ", { "true" });
    why = probe.err;
    return probe.exitCode == 0;
}

std::string SelfPath()
{
    std::vector<char> path (4096);
    // readlink writes no terminating zero, so the string is built from the returned length; on
    // failure the path is empty.
    const auto length = ::readlink ("/proc/self/exe", path.data(), path.size() - 1);
    return length > 0 ? std::string (path.data(), static_cast<std::size_t> (length)) : std::string();
}

struct Program
{
    const char* what;
    std::vector<std::string> command;
    // The exit code in a clean namespace; -1 for a program that runs too long to start here.
    int cleanExit;
};

// The second test-program entry checks that a later --gtest_list_tests=0 turns the listing off
// again, so the guard still applies to it.
std::vector<Program> GuardedPrograms()
{
    return {
        { "a test program", { SelfPath(), "--gtest_filter=PrivateNetworkRule.EveryRuleMustHoldAtOnce" }, 0 },
        { "a test program asked to list and then not to list its tests",
          { SelfPath(), "--gtest_list_tests", "--gtest_list_tests=0", "--gtest_filter=PrivateNetworkRule.*" },
          0 },
        { "the device emulator",
          { QUELL_DEVICE_EMULATOR_PROGRAM, "--device", "127.0.0.2,QM00012345", "--seconds", "1" },
          0 },
        // A plug-in that does not exist: exit code 1 once the host got as far as loading it.
        { "our host", { QUELL_HOST_PROGRAM, "/nonexistent/Quellmarindovastrel.vst3" }, 1 },
#ifdef QUELL_LINK_BENCH_PROGRAM
        { "the link benchmark", { QUELL_LINK_BENCH_PROGRAM }, -1 },
#endif
        { "the network check", { QUELL_NETWORK_CHECK_PROGRAM }, 0 },
    };
}

class GuardedProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string why;
        // Every test here needs child namespaces; without them each one is skipped with the reason
        // rather than failed.
        if (! CanMakeChildNamespaces (why))
            GTEST_SKIP() << "cannot make a child network namespace with a bridge here: " << why;
    }
};

TEST_F (GuardedProgram, RefusesToStartBesideAnInterfaceThatIsNotTheTestsOwn)
{
    struct Extra
    {
        const char* setup;
        const char* named;
    };
    const Extra extras[] = {
        { "ip link add qbr0 type bridge && ip link set qbr0 up && ", "qbr0" },
        // The name alone does not make an interface the tests' own.
        { "ip link add qtest9 type bridge && ", "qtest9 (bridge, not a veth)" },
    };

    // Each setup runs with every guarded program, the link benchmark included.
    for (const auto& extra : extras)
        for (const auto& program : GuardedPrograms())
        {
            // Each failure names the program and the interface it ran beside.
            SCOPED_TRACE (std::string (program.what) + " beside " + extra.named);
            const auto outcome = RunInChildNamespace (extra.setup, program.command);

            EXPECT_EQ (outcome.exitCode, NetworkGuard::refusedExitCode) << outcome.err;
            EXPECT_EQ (outcome.out, "") << "nothing may run before the check";
            ASSERT_FALSE (outcome.err.empty());
            // The ASSERT_FALSE above keeps size() - 1 from wrapping. The first newline being the
            // last character means exactly one line.
            EXPECT_EQ (outcome.err.find ('\n'), outcome.err.size() - 1) << "one line: " << outcome.err;
            EXPECT_NE (outcome.err.find ("refusing to run outside a private network namespace"), std::string::npos)
                << outcome.err;
            // The message must name the interface that made the namespace unacceptable.
            EXPECT_NE (outcome.err.find (extra.named), std::string::npos) << outcome.err;
        }
}

TEST_F (GuardedProgram, StartsInAPrivateNamespace)
{
    struct Namespace
    {
        const char* what;
        const char* setup;
        std::vector<std::string> unshareOptions;
    };
    // A veth pair with both ends here counts as the tests' own, beside loopback.
    std::vector<Namespace> namespaces {
        { "loopback only", "", {} },
        { "loopback and a test veth pair",
          "ip link add qtest0 type veth peer name qtest1 && ip link set qtest0 up && ip link set qtest1 up && ",
          {} },
    };
    // A PID namespace needs root here. --mount-proc gives it a /proc of its own, so /proc/1 refers
    // to that namespace's first process.
    if (::geteuid() == 0)
        namespaces.push_back ({ "a PID namespace of its own as well", "", { "-p", "--fork", "--mount-proc" } });

    for (const auto& space : namespaces)
        for (const auto& program : GuardedPrograms())
        {
            // The refusal test still runs these programs, because a refused program ends at once.
            if (program.cleanExit < 0)
                continue;
            SCOPED_TRACE (std::string (program.what) + " in " + space.what);
            const auto outcome = RunInChildNamespace (space.setup, program.command, space.unshareOptions);

            EXPECT_EQ (outcome.exitCode, program.cleanExit) << outcome.err;
            EXPECT_EQ (outcome.err.find ("refusing to run"), std::string::npos) << outcome.err;
        }
}

TEST_F (GuardedProgram, ListingTheTestsNeedsNoPrivateNamespace)
{
    // The build lists every test program's tests to register them, outside any namespace.
    const auto outcome = RunInChildNamespace ("ip link add qbr0 type bridge && ",
                                              { SelfPath(), "--gtest_list_tests", "--gtest_filter=GuardedProgram.*" });
    // The bridge makes this a namespace the guard refuses, so a zero exit shows that listing skips
    // the check.
    EXPECT_EQ (outcome.exitCode, 0) << outcome.err;
    EXPECT_NE (outcome.out.find ("RefusesToStartBesideAnInterfaceThatIsNotTheTestsOwn"), std::string::npos)
        << outcome.out;
}
} // namespace
