// What a connected instance of our VST3 module costs the host process while nothing happens
// (no editor, no change: the device sends its state every 20 ms), against the bare
// pass-through VST3 built the same way, in the same run. Each instance runs in a host process
// of its own, on an emulated device of its own: in one process, instances beyond the second
// would wait for the user to choose their device. The process CPU includes the framework's
// message thread, which a plug-in module on Linux runs itself (a 1 ms loop) when the host
// brings none; it is the same in both modules, and shown apart. Run it through scripts/bench.

#include "FigureTable.h"
#include "HostedBenchMain.h"
#include "PluginLoader.h"
#include "ThreadCreations.h"
#include "DeviceEmulator.h"

#include <juce_events/juce_events.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr double costTargetPercent = 0.5;
constexpr double threadsPerSecondTarget = 0.0;
constexpr int firstStatePort = 4300;
// The link is up and the first load is over well before this.
constexpr int warmUpMs = 5000;

struct Options
{
    std::vector<int> instanceCounts { 1, 16 };
    int seconds = 20;
    // A single process's reading moves by some tenths of a per cent from one window to the
    // next on a shared machine; each column is the mean of this many windows.
    int rounds = 3;
};

//==============================================================================
// The child: one instance in this process, measured over the window.

double ProcessCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t) { return static_cast<double> (t.tv_sec) + t.tv_usec / 1e6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

std::set<int> Threads()
{
    std::set<int> ids;
    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
        ids.insert (std::atoi (task.path().filename().c_str()));
    return ids;
}

// CPU of those of these threads that are still alive.
double ThreadCpuSeconds (const std::set<int>& ids)
{
    const auto ticksPerSecond = static_cast<double> (sysconf (_SC_CLK_TCK));
    double total = 0.0;
    for (const auto id : ids)
    {
        std::ifstream file ("/proc/self/task/" + std::to_string (id) + "/stat");
        std::string stat;
        if (! std::getline (file, stat))
            continue;

        // After the name in parentheses: the state, fields 4 to 13, then utime and stime.
        std::istringstream fields (stat.substr (stat.rfind (')') + 2));
        std::string field;
        for (int i = 3; i < 14 && fields >> field; ++i)
        {
        }
        long long user = 0, system = 0;
        fields >> user >> system;
        total += static_cast<double> (user + system) / ticksPerSecond;
    }
    return total;
}

// The master instance reads the address its device had in an earlier session.
bool SaveDeviceAddress (const std::string& address)
{
    const auto folder = juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {}))
                            .getChildFile ("Harvelt Audio Werkhaus")
                            .getChildFile ("Quellmarindovastrel")
                            .getChildFile ("1");
    return folder.createDirectory().wasOk() && folder.getChildFile ("IP.txt").replaceWithText (juce::String (address));
}

void Pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

// Prints "process-cpu message-thread-cpu threads-created window message-threads": seconds,
// and the threads created and taken for the message thread.
int RunChild (const std::string& module, const std::string& deviceAddress, int seconds)
{
    if (deviceAddress != "-" && ! SaveDeviceAddress (deviceAddress))
        throw std::runtime_error ("cannot save the device address");

    quell::host::PluginLoader loader;
    juce::String error;

    const auto description = loader.findDescription (juce::File (module), error);
    if (! description)
        throw std::runtime_error ("cannot load " + module + ": " + error.toStdString());

    // The framework's message thread is the first thread the module starts for its first
    // instance, before the instance itself exists (it cannot know yet whether the host will
    // bring a loop of its own); the instance's own threads come after it.
    const auto beforeCreation = Threads();
    auto instance = loader.createInstance (*description, 48000.0, 512, error);
    if (instance == nullptr)
        throw std::runtime_error ("cannot create " + module + ": " + error.toStdString());
    std::set<int> messageThread;
    for (const auto id : Threads())
        if (beforeCreation.count (id) == 0 && messageThread.empty())
            messageThread.insert (id);
    instance->prepareToPlay (48000.0, 512);

    Pump (warmUpMs);

    const auto cpuBefore = ProcessCpuSeconds();
    const auto messageBefore = ThreadCpuSeconds (messageThread);
    const auto threadsBefore = ThreadCreations::Count();
    const auto start = juce::Time::getMillisecondCounterHiRes();

    Pump (seconds * 1000);

    const auto window = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    std::cout << (ProcessCpuSeconds() - cpuBefore) << " " << (ThreadCpuSeconds (messageThread) - messageBefore) << " "
              << (ThreadCreations::Count() - threadsBefore) << " " << window << " " << messageThread.size()
              << std::endl;

    instance->releaseResources();
    instance.reset();
    return 0;
}

//==============================================================================
// The parent: the devices, and the children of each module side by side.

struct Sample
{
    double cpu = 0.0, messageThread = 0.0, window = 0.0;
    unsigned long long threads = 0;
    int messageThreads = 0;
};

// Per instance: averages of the children, CPU as % of one core, threads per second.
struct Figures
{
    double cpuPercent = 0.0, messageThreadPercent = 0.0, threadsPerSecond = 0.0;
};

Figures Average (const std::vector<Sample>& samples)
{
    Figures f;
    for (const auto& s : samples)
    {
        f.cpuPercent += 100.0 * s.cpu / s.window;
        f.messageThreadPercent += 100.0 * s.messageThread / s.window;
        f.threadsPerSecond += static_cast<double> (s.threads) / s.window;
    }
    const auto n = static_cast<double> (samples.size());
    return { f.cpuPercent / n, f.messageThreadPercent / n, f.threadsPerSecond / n };
}

std::string DeviceAddress (int index) { return "127.0.4." + std::to_string (index + 1); }

// A measuring process with its output on a pipe; its errors go where ours go.
struct Child
{
    pid_t pid = -1;
    int output = -1;
};

Child StartChild (const std::vector<std::string>& arguments)
{
    int fds[2];
    if (pipe (fds) != 0)
        throw std::runtime_error ("no pipe");

    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);

    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2 (fds[1], STDOUT_FILENO);
        close (fds[0]);
        close (fds[1]);
        execv (argv[0], argv.data());
        _exit (127);
    }
    close (fds[1]);
    if (pid < 0)
    {
        close (fds[0]);
        throw std::runtime_error ("cannot start " + arguments[0]);
    }
    return { pid, fds[0] };
}

std::string FinishChild (const Child& child)
{
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read (child.output, buffer, sizeof (buffer))) != 0;)
    {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        text.append (buffer, static_cast<std::size_t> (n));
    }
    close (child.output);
    int status = 0;
    waitpid (child.pid, &status, 0);
    return WIFEXITED (status) && WEXITSTATUS (status) == 0 ? text : std::string();
}

std::vector<Child> StartChildren (const std::string& module, int count, bool withDevices, int seconds)
{
    const auto self = std::filesystem::read_symlink ("/proc/self/exe").string();
    std::vector<Child> children;
    for (int i = 0; i < count; ++i)
        children.push_back (
            StartChild ({ self, "--child", module, withDevices ? DeviceAddress (i) : "-", std::to_string (seconds) }));
    return children;
}

std::vector<Sample> FinishChildren (const std::vector<Child>& children, const std::string& module)
{
    std::vector<Sample> samples;
    for (const auto& child : children)
    {
        std::istringstream output (FinishChild (child));
        Sample s;
        if (! (output >> s.cpu >> s.messageThread >> s.threads >> s.window >> s.messageThreads) || s.window <= 0.0)
            throw std::runtime_error ("a measuring process of " + module + " failed");
        if (s.messageThreads != 1)
            std::cerr << "(loading " << module << " started " << s.messageThreads << " threads, not 1)\n";
        samples.push_back (s);
    }
    return samples;
}

bool Linked (const emulator::DeviceEmulator& device)
{
    // A load asks the device for its balance once its state has come in.
    for (const auto& request : device.Requests())
        if (request.find ("GET /balance ") == 0)
            return true;
    return false;
}

struct Column
{
    Figures ours, passThrough;
    int linked = 0, count = 0;
};

int RunParent (const Options& options)
{
    int most = 0;
    for (const auto count : options.instanceCounts)
        most = std::max (most, count);

    std::vector<std::unique_ptr<emulator::DeviceEmulator>> devices;
    for (int i = 0; i < most; ++i)
    {
        auto config =
            emulator::DeviceConfig::At (DeviceAddress (i), firstStatePort + i, "QM0000" + std::to_string (1000 + i));
        devices.push_back (std::make_unique<emulator::DeviceEmulator> (config));
        if (! devices.back()->Start())
            throw std::runtime_error ("emulated device: " + devices.back()->LastError());
    }

    std::vector<Column> columns;
    for (const auto count : options.instanceCounts)
    {
        // Both modules at once, so that both meet the same load of a shared machine.
        std::cerr << "Measuring " << count << " connected instance(s) of ours beside as many bare pass-through"
                  << " instances for " << options.seconds << " s, " << options.rounds << " time(s) ..." << std::endl;
        Column column;
        column.count = count;
        column.linked = count;
        std::vector<Sample> passThroughSamples, ourSamples;
        for (int round = 0; round < options.rounds; ++round)
        {
            for (auto& device : devices)
                device->ClearRequests();
            const auto passThroughs = StartChildren (QUELL_PASS_THROUGH_ARTEFACT, count, false, options.seconds);
            const auto ours = StartChildren (QUELL_VST3_ARTEFACT, count, true, options.seconds);
            const auto p = FinishChildren (passThroughs, QUELL_PASS_THROUGH_ARTEFACT);
            const auto o = FinishChildren (ours, QUELL_VST3_ARTEFACT);
            passThroughSamples.insert (passThroughSamples.end(), p.begin(), p.end());
            ourSamples.insert (ourSamples.end(), o.begin(), o.end());

            // The fewest linked in any round.
            int linked = 0;
            for (int i = 0; i < count; ++i)
                linked += Linked (*devices[static_cast<std::size_t> (i)]) ? 1 : 0;
            column.linked = std::min (column.linked, linked);
        }
        column.passThrough = Average (passThroughSamples);
        column.ours = Average (ourSamples);
        columns.push_back (column);
    }

    std::vector<std::string> names;
    for (const auto& c : columns)
        names.push_back (std::to_string (c.count) + (c.count == 1 ? " instance" : " instances"));
    FigureTable table (names);

    const auto cells = [&columns] (auto cell)
    {
        std::vector<std::string> all;
        for (const auto& c : columns)
            all.push_back (cell (c));
        return all;
    };
    const auto pair = [] (double ours, double passThrough, const char* unit, int decimals)
    { return FigureTable::Format (ours, unit, decimals) + " / " + FigureTable::Format (passThrough, unit, decimals); };

    table.Add ("Process CPU per instance, % of one core: ours / pass-through",
               cells ([&] (const Column& c) { return pair (c.ours.cpuPercent, c.passThrough.cpuPercent, " %", 2); }));
    table.Add ("of which the framework's message thread: ours / pass-through",
               cells ([&] (const Column& c)
                      { return pair (c.ours.messageThreadPercent, c.passThrough.messageThreadPercent, " %", 2); }));

    bool costMet = true, threadsMet = true, linkedMet = true;
    // The cells first: they decide whether the target is met.
    auto over = cells (
        [&] (const Column& c)
        {
            const auto percent = c.ours.cpuPercent - c.passThrough.cpuPercent;
            costMet = costMet && percent <= costTargetPercent;
            return FigureTable::Format (percent, " %", 2);
        });
    table.Add ("Process CPU of a connected instance over the pass-through", std::move (over),
               "≤ " + FigureTable::Format (costTargetPercent, " %", 1), costMet);

    auto threads = cells (
        [&] (const Column& c)
        {
            threadsMet = threadsMet && c.ours.threadsPerSecond <= threadsPerSecondTarget;
            return pair (c.ours.threadsPerSecond, c.passThrough.threadsPerSecond, "", 2);
        });
    table.Add ("Threads created per second per instance: ours / pass-through", std::move (threads), "ours 0",
               threadsMet);

    auto linked = cells (
        [&] (const Column& c)
        {
            linkedMet = linkedMet && c.linked == c.count;
            return std::to_string (c.linked) + " of " + std::to_string (c.count);
        });
    table.Add ("Instances of ours linked to their device", std::move (linked), "all", linkedMet);

    std::cout << "\nEach figure the mean of " << options.rounds << " quiet window(s) of " << options.seconds
              << " s, devices sending every 20 ms, no editor:\n";
    table.PrintWithMisses (std::cout);
    return 0;
}

bool ParseOptions (int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string name = argv[i];
        if (name == "--seconds" && i + 1 < argc && (options.seconds = std::atoi (argv[++i])) >= 1)
            continue;
        if (name == "--rounds" && i + 1 < argc && (options.rounds = std::atoi (argv[++i])) >= 1)
            continue;
        if (name == "--instances" && i + 1 < argc)
        {
            options.instanceCounts.clear();
            std::istringstream list (argv[++i]);
            for (std::string item; std::getline (list, item, ',');)
                if (const int count = std::atoi (item.c_str()); count >= 1 && count <= 200)
                    options.instanceCounts.push_back (count);
            if (! options.instanceCounts.empty())
                continue;
        }
        std::cerr << "usage: quell-cost-bench [--seconds N] [--rounds R] [--instances N,M,...]\n"
                     "  N s of quiet window per measurement (default 20), R measurements per column, whose\n"
                     "  mean it shows (default 3); instance counts (default 1,16)\n";
        return false;
    }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 5 && std::string (argv[1]) == "--child")
    {
        const std::string module = argv[2], device = argv[3];
        const int seconds = std::atoi (argv[4]);
        return HostedBench::Main (argv[0], "quell-cost-bench", [&] { return RunChild (module, device, seconds); });
    }

    Options options;
    if (! ParseOptions (argc, argv, options))
        return 2;

    return HostedBench::Main (argv[0], "quell-cost-bench", [&options] { return RunParent (options); });
}
