// Times the link between processors and emulated devices: a host change to its request at
// the device, a panel change to the host's notification, a continuous automation ramp, the
// message thread's CPU per timer pass and the resident memory per instance; for one
// instance and for many at once, each beside its target. Run it through scripts/bench.
#include <JuceHeader.h>

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FigureTable.h"
#include "LatencyRuns.h"
#include "MachineLoad.h"
#include "MessageLoop.h"
#include "NetworkGuard.h"
#include "Percentiles.h"
#include "RampRuns.h"
#include "ResidentMemory.h"
#include "ScratchFolders.h"
#include "WakeProbe.h"

namespace
{
using namespace std::chrono_literals;
using bench::Clock;

// What the figures are held to.
namespace target
{
// Upper bounds on the 99th percentiles. MakeTable holds every scenario to them, except the pass
// CPU bound, which it judges on the last scenario only.
constexpr double hostToDeviceP99Ms = 45.0;
constexpr double panelToHostP99Ms = 80.0;
constexpr double passCpuP99Us = 1000.0; // with many instances
// Smallest allowed gap between knob requests at the device during a ramp. MakeTable subtracts the
// stamp tolerance, so a gap of 99 ms still passes.
constexpr double requestGapMs = 100.0;
constexpr double stampToleranceMs = 1.0; // the emulator stamps a request once it has read it
constexpr double rampFinalMs = 150.0;
constexpr double residentPerInstanceMib = 2.0;
} // namespace target

// Counts from the command line. hostChanges and panelChanges are totals that PerLink shares out
// among the instances, not counts per link.
struct Options
{
    int hostChanges = 500;
    int panelChanges = 500;
    int instances = 16;
    int ramps = 10;
};

// Each flag takes the next argument as its value, and a repeated flag overwrites the earlier
// value. An unknown flag, a missing value, a value below 1 (std::atoi gives 0 for text that is not
// a number) or an instance count outside 2..200 prints the usage and returns false, which main
// turns into exit code 2.
bool ParseOptions (int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string name = argv[i];
        int* target = name == "--changes"         ? &options.hostChanges
                      : name == "--panel-changes" ? &options.panelChanges
                      : name == "--instances"     ? &options.instances
                      : name == "--ramps"         ? &options.ramps
                                                  : nullptr;
        // The instance range is checked after every flag, not just after --instances. A count of
        // at least 2 keeps the divisor instances - 1 in MeasureMemory above zero.
        if (target == nullptr || i + 1 >= argc || (*target = std::atoi (argv[++i])) < 1 || options.instances < 2 ||
            options.instances > 200)
        {
            std::cerr << "usage: quell-link-bench [--changes N] [--panel-changes N] [--instances N] [--ramps N]\n"
                         "  N changes in all per figure, shared out among the instances (default 500 each),\n"
                         "  2 to 200 instances (default 16), N automation ramps per instance (default 10)\n";
            return false;
        }
    }
    return true;
}

// The CPU clock of the thread that makes it, readable from any thread.
class ThreadCpuClock
{
public:
    // Fixes the clock id of the constructing thread, so NowNs called from another thread still
    // measures the thread that made the object.
    ThreadCpuClock() { pthread_getcpuclockid (pthread_self(), &id); }

    std::int64_t NowNs() const
    {
        timespec now {};
        clock_gettime (id, &now);
        // Seconds and nanoseconds folded into one count, e.g. 2 s and 5 ns give 2000000005.
        return static_cast<std::int64_t> (now.tv_sec) * 1000000000 + now.tv_nsec;
    }

private:
    clockid_t id {};
};

// Links made and released on the message thread, from the driver's side of the loop.
class LinkSet
{
public:
    // Links are destroyed on the message thread even when the driver unwinds from a throw, such as
    // a failed Settle. The message loop is still running then, because RunBesideMessageLoop stops
    // only once the body has returned or thrown.
    ~LinkSet() { Release(); }

    void Add (std::unique_ptr<emulator::DeviceEmulator> device)
    {
        // Capturing device by reference holds up because OnMessageThread blocks until the call has
        // run on the message thread and handed back the new link.
        links.push_back (bench::OnMessageThread ([&] { return std::make_unique<bench::Link> (std::move (device)); }));
    }

    std::vector<bench::Link*> All() const
    {
        std::vector<bench::Link*> all;
        for (const auto& link : links)
            all.push_back (link.get());
        return all;
    }

    void Release()
    {
        // Skips the round trip to the message thread once the links are gone, so a second Release,
        // such as the destructor's, posts nothing.
        if (! links.empty())
            bench::OnMessageThread ([this] { links.clear(); });
    }

private:
    std::vector<std::unique_ptr<bench::Link>> links;
};

// The throw ends the whole run: main catches it, prints it and exits with 1.
void Settle (const std::vector<bench::Link*>& links)
{
    if (! bench::WaitUntilSettled (links, 30s))
        throw std::runtime_error ("the processors did not settle on their devices within 30 s");
}

struct ScenarioResult
{
    int instances = 0;
    bench::LatencyRun host, panel;
    bench::RampRun ramp;
    Percentiles passCpuUs;
    Percentiles passIntervalMs;  // between consecutive passes of one instance
    Percentiles plainWakeLateMs; // a plain 40 ms sleeper's lateness
    double passesPerInstancePerSecond = 0.0;
    MachineCpuTimes::Shares machine; // over the timed phases
    double messageThreadShare = 0.0; // of one core, over the timed phases
};

// Ceiling division, so the total is never cut short. 500 changes among 16 instances give 32 per
// link (512 in all), and with 1 instance 500.
int PerLink (int total, int instances) { return (total + instances - 1) / instances; }

// On the message thread: keeps the framework's message loop going while a driver thread
// links the processors to their devices, makes the changes and takes the links apart.
ScenarioResult RunScenario (int instances, const Options& options)
{
    ScenarioResult result;
    result.instances = instances;

    // Made here, on the message thread, so its clock follows the message thread while the driver
    // thread reads it.
    const ThreadCpuClock messageThreadCpu;
    std::int64_t cpuStart = 0, cpuEnd = 0;
    Clock::time_point wallStart, wallEnd;
    std::vector<std::int64_t> passes;
    std::vector<double> intervalsMs;
    MachineCpuTimes machineStart, machineEnd;

    // Every local above is written by the driver thread and read only after this call returns, by
    // which time the driver has been joined.
    bench::RunBesideMessageLoop (
        [&]
        {
            LinkSet links;
            for (int i = 0; i < instances; ++i)
                links.Add (bench::StartDevice (i));
            const auto driven = links.All();
            // Settling comes before any clock starts, so connecting and loading the tables count
            // in none of the timed figures.
            Settle (driven);

            // recording is set for the two latency phases only and cleared before the ramps. The
            // wall, message-thread and machine clocks bracket the same span.
            for (auto* link : driven)
                link->Processor().recording = true;
            wallStart = Clock::now();
            cpuStart = messageThreadCpu.NowNs();
            machineStart = MachineCpuTimes::Now();
            // The probe lives only for the timed phases: it is made after the clocks start and
            // reset right after its lateness is read.
            std::optional<WakeProbe> wakeProbe;
            wakeProbe.emplace();

            // Host changes run before panel changes, on the same settled links, with each link's
            // share coming from PerLink.
            result.host = bench::MeasureHostToDevice (driven, PerLink (options.hostChanges, instances));
            result.panel = bench::MeasurePanelToHost (driven, PerLink (options.panelChanges, instances));

            cpuEnd = messageThreadCpu.NowNs();
            wallEnd = Clock::now();
            machineEnd = MachineCpuTimes::Now();
            result.plainWakeLateMs = Percentiles::Of (wakeProbe->LatenessMs());
            wakeProbe.reset();
            for (auto* link : driven)
                link->Processor().recording = false;

            result.ramp = bench::MeasureRamps (driven, options.ramps);

            // The pass records are read on the message thread, where the links were made, after
            // the ramps have ended.
            bench::OnMessageThread (
                [&]
                {
                    for (auto* link : driven)
                    {
                        const auto& processor = link->Processor();
                        passes.insert (passes.end(), processor.passCpuNs.begin(), processor.passCpuNs.end());
                        // Intervals are taken within each processor, from its second pass on, so n
                        // passes give n - 1 intervals and none spans two instances.
                        for (std::size_t i = 1; i < processor.passStarts.size(); ++i)
                            intervalsMs.push_back (std::chrono::duration<double, std::milli> (
                                                       processor.passStarts[i] - processor.passStarts[i - 1])
                                                       .count());
                    }
                });
        });

    std::vector<double> passUs;
    for (const auto ns : passes)
        passUs.push_back (static_cast<double> (ns) / 1000.0);
    result.passCpuUs = Percentiles::Of (passUs);
    result.passIntervalMs = Percentiles::Of (intervalsMs);
    result.machine = MachineCpuTimes::Between (machineStart, machineEnd);

    const auto wallSeconds = std::chrono::duration<double> (wallEnd - wallStart).count();
    // Pass count over wall time and instances: 4000 passes by 16 instances in 10 s give 25 per
    // instance and second, the rate of a 40 ms timer.
    result.passesPerInstancePerSecond = static_cast<double> (passUs.size()) / (wallSeconds * instances);
    // Message-thread CPU seconds over wall seconds, a share of one core: 0.5 s of CPU over 10 s is
    // 0.05, printed as 5 %.
    result.messageThreadShare = static_cast<double> (cpuEnd - cpuStart) / 1e9 / wallSeconds;
    return result;
}

struct MemoryResult
{
    int instances = 0;
    double oneLinkMib = 0.0;     // the process with one connected processor and its device
    double allDevicesMib = 0.0;  // and the other devices, without their processors
    double allLinksMib = 0.0;    // and all processors connected
    double perDeviceMib = 0.0;   // what an extra emulated device adds: not the plug-in's
    double perInstanceMib = 0.0; // what an extra connected processor adds
};

double ResidentMib()
{
    // A quiet moment first: the links' workers and the devices' messages come and go.
    std::this_thread::sleep_for (1s);
    const auto kib = ResidentKib();
    // Without the resident size the memory figures cannot be taken, so the whole run fails.
    if (! kib)
        throw std::runtime_error ("cannot read VmRSS from /proc/self/status");
    return static_cast<double> (*kib) / 1024.0;
}

// Resident memory with one connected processor, then with the other devices started, then
// with all processors connected. Runs first, in a process that has not yet held and freed
// links of its own, so the growth is not hidden by memory the allocator kept.
MemoryResult MeasureMemory (int instances)
{
    MemoryResult result;
    result.instances = instances;

    bench::RunBesideMessageLoop (
        [&]
        {
            LinkSet links;
            // The first link settles alone, so the baseline holds one processor and its device.
            links.Add (bench::StartDevice (0));
            Settle (links.All());
            result.oneLinkMib = ResidentMib();

            std::vector<std::unique_ptr<emulator::DeviceEmulator>> devices;
            // Devices from number 1 on start without processors, which keeps what the emulators
            // take apart from what the processors add.
            for (int i = 1; i < instances; ++i)
                devices.push_back (bench::StartDevice (i));
            result.allDevicesMib = ResidentMib();

            // Each running device is handed to a new Link, which gives the other processors their
            // devices.
            for (auto& device : devices)
                links.Add (std::move (device));
            auto added = links.All();
            // The first link is left out of the second wait. WaitUntilSettled clears the request
            // logs so that a link counts as settled only once, and link 0 already has.
            added.erase (added.begin());
            Settle (added);
            result.allLinksMib = ResidentMib();
        });

    // Growth per extra instance: with 16 instances, each step of growth is shared by 15 extra
    // devices or processors.
    const auto extra = static_cast<double> (instances - 1);
    result.perDeviceMib = (result.allDevicesMib - result.oneLinkMib) / extra;
    result.perInstanceMib = (result.allLinksMib - result.allDevicesMib) / extra;
    return result;
}

std::string InstancesName (int instances)
{
    return std::to_string (instances) + (instances == 1 ? " instance" : " instances");
}

// One column per scenario, in the order run. cells makes one text per scenario for a row; all
// holds when a check passes in every scenario and becomes the row's verdict beside its target.
FigureTable MakeTable (const std::vector<ScenarioResult>& results, const MemoryResult& memory)
{
    std::vector<std::string> columns;
    for (const auto& r : results)
        columns.push_back (InstancesName (r.instances));
    FigureTable table (columns);

    const auto cells = [&] (auto cell)
    {
        std::vector<std::string> all;
        for (const auto& r : results)
            all.push_back (cell (r));
        return all;
    };
    const auto all = [&] (auto holds)
    { return std::all_of (results.begin(), results.end(), [&] (const ScenarioResult& r) { return holds (r); }); };
    const auto ms = [] (double value) { return FigureTable::Format (value, " ms"); };
    const auto us = [] (double value) { return FigureTable::Format (value, " µs"); };
    const auto host = [] (const ScenarioResult& r) { return Percentiles::Of (r.host.samplesMs); };
    const auto panel = [] (const ScenarioResult& r) { return Percentiles::Of (r.panel.samplesMs); };
    const auto gaps = [] (const ScenarioResult& r) { return Percentiles::Of (r.ramp.requestGapsMs); };
    const auto finals = [] (const ScenarioResult& r) { return Percentiles::Of (r.ramp.finalArrivalMs); };

    table.Add ("Host change to request at the device, p50", cells ([&] (auto& r) { return ms (host (r).p50); }));
    table.Add ("Host change to request at the device, p99", cells ([&] (auto& r) { return ms (host (r).p99); }),
               "≤ " + ms (target::hostToDeviceP99Ms),
               all ([&] (auto& r) { return host (r).p99 <= target::hostToDeviceP99Ms; }));
    table.Add ("Panel change to host notification, p50", cells ([&] (auto& r) { return ms (panel (r).p50); }));
    table.Add ("Panel change to host notification, p99", cells ([&] (auto& r) { return ms (panel (r).p99); }),
               "≤ " + ms (target::panelToHostP99Ms),
               all ([&] (auto& r) { return panel (r).p99 <= target::panelToHostP99Ms; }));
    table.Add ("Changes timed (host / panel), lost",
               cells (
                   [] (auto& r)
                   {
                       return std::to_string (r.host.samplesMs.size()) + " / " +
                              std::to_string (r.panel.samplesMs.size()) + ", " +
                              std::to_string (r.host.lost + r.panel.lost) + " lost";
                   }),
               "none lost", all ([] (auto& r) { return r.host.lost + r.panel.lost == 0; }));

    table.Add ("Automation ramp: smallest gap between knob requests at the device",
               cells ([&] (auto& r) { return ms (gaps (r).minimum); }),
               "≥ " + ms (target::requestGapMs) + " (stamps ±1 ms)",
               all ([&] (auto& r) { return gaps (r).minimum >= target::requestGapMs - target::stampToleranceMs; }));
    table.Add ("Automation ramp: gap between knob requests, p50", cells ([&] (auto& r) { return ms (gaps (r).p50); }));
    table.Add ("Automation ramp: ramp end to final value at the device, p50",
               cells ([&] (auto& r) { return ms (finals (r).p50); }));
    table.Add ("Automation ramp: ramp end to final value at the device, worst",
               cells ([&] (auto& r) { return ms (finals (r).maximum); }),
               "≤ " + ms (target::rampFinalMs) + ", every ramp",
               all ([&] (auto& r) { return r.ramp.unfinished == 0 && finals (r).maximum <= target::rampFinalMs; }));
    table.Add (
        "Automation ramps timed, final value missing",
        cells ([] (auto& r)
               { return std::to_string (r.ramp.ramps) + ", " + std::to_string (r.ramp.unfinished) + " missing"; }));

    table.Add ("Message-thread CPU per timer pass, p50", cells ([&] (auto& r) { return us (r.passCpuUs.p50); }));
    // The pass CPU target is judged only on the last scenario, the one with many instances.
    table.Add ("Message-thread CPU per timer pass, p99", cells ([&] (auto& r) { return us (r.passCpuUs.p99); }),
               "≤ 1 ms with " + InstancesName (results.back().instances),
               results.back().passCpuUs.p99 <= target::passCpuP99Us);
    table.Add ("Message-thread CPU per timer pass, mean", cells ([&] (auto& r) { return us (r.passCpuUs.mean); }));
    table.Add ("Timer passes per instance and second",
               cells ([] (auto& r) { return FigureTable::Format (r.passesPerInstancePerSecond, ""); }));
    table.Add ("Message thread busy (share of one core)",
               cells ([] (auto& r) { return FigureTable::Format (100.0 * r.messageThreadShare, " %"); }));
    table.Add ("Interval between timer passes (a 40 ms timer), p99 / longest",
               cells ([&] (auto& r) { return ms (r.passIntervalMs.p99) + " / " + ms (r.passIntervalMs.maximum); }));
    table.Add ("A plain thread's lateness on waking every 40 ms, p99 / longest",
               cells ([&] (auto& r) { return ms (r.plainWakeLateMs.p99) + " / " + ms (r.plainWakeLateMs.maximum); }));
    table.Add ("Machine busy / stolen by the hypervisor (all cores, all processes)",
               cells (
                   [] (auto& r)
                   {
                       return FigureTable::Format (100.0 * r.machine.busy, " %") + " / " +
                              FigureTable::Format (100.0 * r.machine.steal, " %");
                   }));

    const auto mib = [] (double value) { return FigureTable::Format (value, " MiB", 2); };
    // The memory rows have two cells, one under each column: one link first, then all links. The
    // per-extra figures exist only for the many-instance column.
    table.Add ("Resident memory of the process (processors and emulated devices)",
               { mib (memory.oneLinkMib), mib (memory.allLinksMib) });
    table.Add ("Resident memory per extra emulated device (not counted below)", { "", mib (memory.perDeviceMib) });
    table.Add ("Resident memory per extra connected instance, no editor", { "", mib (memory.perInstanceMib) },
               "≤ " + mib (target::residentPerInstanceMib), memory.perInstanceMib <= target::residentPerInstanceMib);
    return table;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    // A usage error exits with 2, apart from a failed run's 1.
    if (! ParseOptions (argc, argv, options))
        return 2;

    // The processors search for devices on every adapter: only ever inside a namespace of our own.
    NetworkGuard::ExitUnlessPrivate (argv[0]);

    juce::ScopedJuceInitialiser_GUI framework;
    const ScratchFolders folders;

    MemoryResult memory;
    std::vector<ScenarioResult> results;
    try
    {
        std::cerr << "Measuring resident memory with 1 and " << InstancesName (options.instances) << " ..."
                  << std::endl;
        // Memory is measured first, before any scenario has made and freed links in this process.
        memory = MeasureMemory (options.instances);

        // One instance and then many, each becoming a column of the table.
        for (const auto instances : { 1, options.instances })
        {
            std::cerr << "Timing " << InstancesName (instances) << " ..." << std::endl;
            results.push_back (RunScenario (instances, options));
        }
    }
    catch (const std::exception& e)
    {
        std::cerr << "benchmark failed: " << e.what() << "\n";
        return 1;
    }

    std::cout << juce::Time::getCurrentTime().formatted ("%Y-%m-%d").toStdString() << ", "
              << juce::SystemStats::getNumCpus() << " cores (" << juce::SystemStats::getCpuModel().toStdString()
              << "), JUCE " << JUCE_MAJOR_VERSION << "." << JUCE_MINOR_VERSION << "." << JUCE_BUILDNUMBER << "\n\n";
    const auto table = MakeTable (results, memory);
    table.Print (std::cout);

    // Missed targets are reported but leave the exit code unchanged; only lost changes make the
    // run fail.
    for (const auto& figure : table.Missed())
        std::cout << "Target missed: " << figure << "\n";

    for (const auto& r : results)
        if (r.host.lost + r.panel.lost > 0)
        {
            std::cerr << "changes were lost: the link dropped them\n";
            return 1;
        }
    return 0;
}
