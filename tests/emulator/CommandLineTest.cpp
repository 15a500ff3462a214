/*
 * Starts the emulator program as a child process with its standard output and error sent to a
 * temporary file, then checks its command-line behaviour: the devices it plays, the requests it
 * logs, how it ends on SIGTERM or after a time limit, a timed panel change, and its exit codes for
 * bad arguments. EmulatorProgram owns both the child and the file. Its constructor spawns the
 * child, WaitForExit polls for the exit, Output rereads the file on each call, and the destructor
 * kills an unfinished child and deletes the file. The child writes while the test runs, so the
 * tests poll Output through Eventually before they look for a line.
 */
#include "EmulatorTest.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace std::chrono_literals;

namespace
{
// The program under test, started with its output going to a file.
class EmulatorProgram
{
public:
    explicit EmulatorProgram (std::vector<std::string> arguments)
    {
        // mkstemp replaces the six Xs in place, so after the call pattern holds the real file
        // name, which is kept in outputPath for Output and the destructor.
        char pattern[] = "/tmp/quell-emulator-outXXXXXX";
        const int file = ::mkstemp (pattern);
        outputPath = pattern;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // Both streams are duplicated onto the same descriptor, so Output shows log lines and
        // error messages together in the order they were written.
        posix_spawn_file_actions_adddup2 (&actions, file, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2 (&actions, file, STDERR_FILENO);

        // The program path becomes argv[0]. argv only points into the strings of arguments, so the
        // parameter has to stay alive through the spawn call, which it does.
        arguments.insert (arguments.begin(), QUELL_DEVICE_EMULATOR_PROGRAM);
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back (argument.data());
        // The argument vector must end with a null pointer, as exec-style calls require.
        argv.push_back (nullptr);
        // If the spawn fails, child stays -1, so Running reports false and the destructor sends no
        // kill.
        if (::posix_spawn (&child, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            child = -1;
        posix_spawn_file_actions_destroy (&actions);
        ::close (file);
    }

    ~EmulatorProgram()
    {
        // A child already reaped by WaitForExit is not killed again. One still running, for
        // example after a failed assertion, is killed and reaped so that no process outlives the
        // test.
        if (child > 0 && ! exitCode)
        {
            ::kill (child, SIGKILL);
            ::waitpid (child, nullptr, 0);
        }
        std::remove (outputPath.c_str());
    }

    bool Running() const { return child > 0; }
    void Signal (int number) { ::kill (child, number); }

    // The exit code, or nothing when the program did not end within the bound.
    std::optional<int> WaitForExit (std::chrono::milliseconds bound = 10s)
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        // Polling with WNOHANG every 20 ms lets the bound apply. Once the child is reaped,
        // exitCode is set and later calls return it at once.
        while (! exitCode && std::chrono::steady_clock::now() < deadline)
        {
            int status = 0;
            if (::waitpid (child, &status, WNOHANG) == child)
                exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
            else
                std::this_thread::sleep_for (20ms);
        }
        return exitCode;
    }

    std::string Output() const
    {
        // The file is read anew on each call, so repeated calls also see output written since the
        // last one.
        std::ifstream file (outputPath);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

private:
    pid_t child = -1;
    std::optional<int> exitCode;
    std::string outputPath;
};

using CommandLineTest = EmulatorTest;

TEST_F (CommandLineTest, PlaysTheGivenDevicesAndPrintsEveryRequestUntilSignalled)
{
    EmulatorProgram program ({ "--device", "127.0.1.20,QM00055555", "--device", "127.0.1.21,QM00066666,Quellm Two",
                               "--state-port", "4111", "--interval", "0" });
    ASSERT_TRUE (program.Running());
    // Port 80 on the last listed device must accept connections before any request is sent. On a
    // timeout, the program's output is attached to the failure.
    ASSERT_TRUE (Eventually ([] { return loopback::CanConnect ("127.0.1.21", 80); })) << program.Output();

    const auto first = loopback::GetOneReceive ("127.0.1.20", "/dinfo");
    const auto second = loopback::GetOneReceive ("127.0.1.21", "/dinfo");
    // The optional third field of a --device value gives the device name, and the --state-port
    // value must come back in /info.
    const auto info = loopback::GetUntilClose ("127.0.1.21", "/info");
    ASSERT_TRUE (first && second && info);
    EXPECT_EQ (readings::Serial (*first), "QM00055555");
    EXPECT_EQ (readings::Serial (*second), "QM00066666");
    EXPECT_EQ (readings::DeviceName (*second), "Quellm Two");
    EXPECT_NE (readings::HardwareAddress (*first), readings::HardwareAddress (*second));
    EXPECT_EQ (readings::Port (*info), 4111);

    // The logged request line is awaited before SIGTERM, because output may trail the reply the
    // test already got.
    ASSERT_TRUE (
        Eventually ([&] { return program.Output().find ("127.0.1.21 <- GET /info HTTP/1.1") != std::string::npos; }))
        << program.Output();
    program.Signal (SIGTERM);
    EXPECT_EQ (program.WaitForExit(), 0) << program.Output();
    // The first device's request is looked for only after the exit, when the program has written
    // everything.
    EXPECT_NE (program.Output().find ("127.0.1.20 <- GET /dinfo HTTP/1.1"), std::string::npos) << program.Output();
}

TEST_F (CommandLineTest, StopsAfterTheGivenSeconds)
{
    // With --seconds 1 the program must end by itself with code 0, well inside WaitForExit's
    // ten-second bound.
    EmulatorProgram program ({ "--device", "127.0.1.22,QM00077777", "--seconds", "1" });
    ASSERT_TRUE (program.Running());
    EXPECT_EQ (program.WaitForExit(), 0) << program.Output();
}

TEST_F (CommandLineTest, TurnsAControlOnThePanelAtTheGivenTime)
{
    // The --panel-change value is read here as time, control and value. After 0.3 s, control 3
    // must be turned to -10, as the awaited log line and the /info record check.
    EmulatorProgram program ({ "--device", "127.0.1.24,QM00099999", "--interval", "0", "--panel-change", "0.3,3,-10" });
    ASSERT_TRUE (program.Running());
    ASSERT_TRUE (
        Eventually ([&] { return program.Output().find ("panel: control 3 turned to -10") != std::string::npos; }))
        << program.Output();

    const auto info = loopback::GetUntilClose ("127.0.1.24", "/info");
    ASSERT_TRUE (info);
    // records[3] is control 3. Index 0 holds its value and index 4 the manual-overwrite mark.
    const auto control = readings::ParseState (*info).records[3];
    EXPECT_EQ (control[0], -10);
    EXPECT_EQ (control[4], 1) << "the manual-overwrite mark";
    program.Signal (SIGTERM);
    EXPECT_EQ (program.WaitForExit(), 0) << program.Output();
}

TEST_F (CommandLineTest, RefusesBadArgumentsAndAddressesItMayNotUse)
{
    // Each list must give exit code 2: no arguments, a --device with no value, a device with no
    // serial, an unknown option, a state port of 70000, a panel change with two fields, one naming
    // control 22, one with a non-numeric time, and one with a negative time.
    for (const auto& arguments :
         std::vector<std::vector<std::string>> { {},
                                                 { "--device" },
                                                 { "--device", "127.0.1.23" },
                                                 { "--device", "127.0.1.23,QM00088888", "--bogus", "1" },
                                                 { "--device", "127.0.1.23,QM00088888", "--state-port", "70000" },
                                                 { "--device", "127.0.1.23,QM00088888", "--panel-change", "1,3" },
                                                 { "--device", "127.0.1.23,QM00088888", "--panel-change", "1,22,0" },
                                                 { "--device", "127.0.1.23,QM00088888", "--panel-change", "x,3,1" },
                                                 { "--device", "127.0.1.23,QM00088888", "--panel-change", "-1,3,1" } })
    {
        EmulatorProgram program (arguments);
        // PrintToString names the failing argument list in the failure message.
        EXPECT_EQ (program.WaitForExit(), 2) << testing::PrintToString (arguments) << program.Output();
    }
    // An address the program may not use gives exit code 1, not the 2 for bad syntax, and the
    // output must name that address.
    EmulatorProgram foreign ({ "--device", "192.0.2.7,QM00088888" });
    EXPECT_EQ (foreign.WaitForExit(), 1) << foreign.Output();
    EXPECT_NE (foreign.Output().find ("192.0.2.7"), std::string::npos) << foreign.Output();
}
} // namespace
