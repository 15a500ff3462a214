// Times the link between processors and emulated devices: a host change to its request at
// the device, a panel change to the host's notification, and the message thread's CPU per
// timer pass; for one instance and for many at once. Run it through scripts/bench.
#include <JuceHeader.h>

#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "LatencyRuns.h"
#include "NetworkGuard.h"
#include "Percentiles.h"
#include "ScratchFolders.h"
#include "core/WorkerThread.h"

// The framework's own step of its message loop. runDispatchLoopUntil exists only where
// modal loops are permitted, and the product is built without them.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
using namespace std::chrono_literals;
using bench::Clock;

struct Options
{
    int hostChanges = 500;
    int panelChanges = 500;
    int instances = 16;
};

bool ParseOptions (int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string name = argv[i];
        int* target = name == "--changes"         ? &options.hostChanges
                      : name == "--panel-changes" ? &options.panelChanges
                      : name == "--instances"     ? &options.instances
                                                  : nullptr;
        if (target == nullptr || i + 1 >= argc || (*target = std::atoi (argv[++i])) < 1 || options.instances > 200)
        {
            std::cerr << "usage: quell-link-bench [--changes N] [--panel-changes N] [--instances N]\n"
                         "  N changes in all per figure, shared out among the instances (default 500 each),\n"
                         "  at most 200 instances (default 16)\n";
            return false;
        }
    }
    return true;
}

// The CPU clock of the thread that makes it, readable from any thread.
class ThreadCpuClock
{
public:
    ThreadCpuClock() { pthread_getcpuclockid (pthread_self(), &id); }

    std::int64_t NowNs() const
    {
        timespec now {};
        clock_gettime (id, &now);
        return static_cast<std::int64_t> (now.tv_sec) * 1000000000 + now.tv_nsec;
    }

private:
    clockid_t id {};
};

struct ScenarioResult
{
    int instances = 0;
    bench::LatencyRun host, panel;
    Percentiles passCpuUs;
    double passesPerInstancePerSecond = 0.0;
    double messageThreadShare = 0.0; // of one core, over the timed phases
    std::string error;
};

int PerLink (int total, int instances) { return (total + instances - 1) / instances; }

// Runs on the message thread: it makes the links, keeps the framework's message loop
// going while a driver thread makes the changes, and takes the links apart at the end.
ScenarioResult RunScenario (int instances, const Options& options)
{
    ScenarioResult result;
    result.instances = instances;

    std::vector<std::unique_ptr<bench::Link>> links;
    std::vector<bench::Link*> driven;
    try
    {
        for (int i = 0; i < instances; ++i)
        {
            links.push_back (std::make_unique<bench::Link> (i));
            driven.push_back (links.back().get());
        }
    }
    catch (const std::exception& e)
    {
        result.error = e.what();
        return result;
    }

    const ThreadCpuClock messageThreadCpu;
    std::int64_t cpuStart = 0, cpuEnd = 0;
    Clock::time_point wallStart, wallEnd;
    std::atomic<bool> finished { false };

    WorkerThread driver;
    driver.Start (
        [&]
        {
            try
            {
                if (! bench::WaitUntilSettled (driven, 30s))
                    throw std::runtime_error ("the processors did not settle on their devices within 30 s");

                for (auto* link : driven)
                    link->Processor().recording = true;
                wallStart = Clock::now();
                cpuStart = messageThreadCpu.NowNs();

                result.host = bench::MeasureHostToDevice (driven, PerLink (options.hostChanges, instances));
                result.panel = bench::MeasurePanelToHost (driven, PerLink (options.panelChanges, instances));

                cpuEnd = messageThreadCpu.NowNs();
                wallEnd = Clock::now();
                for (auto* link : driven)
                    link->Processor().recording = false;
            }
            catch (const std::exception& e)
            {
                result.error = e.what();
            }
            finished = true;
            juce::MessageManager::callAsync ([] {});
        });

    while (! finished.load())
        juce::dispatchNextMessageOnSystemQueue (false);
    driver.Join();

    if (! result.error.empty())
        return result;

    std::vector<double> passes;
    for (auto* link : driven)
        for (const auto ns : link->Processor().passCpuNs)
            passes.push_back (static_cast<double> (ns) / 1000.0);
    result.passCpuUs = Percentiles::Of (passes);

    const auto wallSeconds = std::chrono::duration<double> (wallEnd - wallStart).count();
    result.passesPerInstancePerSecond = static_cast<double> (passes.size()) / (wallSeconds * instances);
    result.messageThreadShare = static_cast<double> (cpuEnd - cpuStart) / 1e9 / wallSeconds;
    return result;
}

std::string Format (double value, const char* unit, int decimals = 1)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.*f%s", decimals, value, unit);
    return text;
}

void PrintTable (const std::vector<ScenarioResult>& results)
{
    const auto row = [&] (const std::string& name, auto cell)
    {
        std::cout << "| " << name;
        for (const auto& r : results)
            std::cout << " | " << cell (r);
        std::cout << " |\n";
    };

    std::cout << "| Figure";
    for (const auto& r : results)
        std::cout << " | " << r.instances << (r.instances == 1 ? " instance" : " instances");
    std::cout << " |\n|---";
    for (std::size_t i = 0; i < results.size(); ++i)
        std::cout << "|---:";
    std::cout << "|\n";

    const auto host = [] (const ScenarioResult& r) { return Percentiles::Of (r.host.samplesMs); };
    const auto panel = [] (const ScenarioResult& r) { return Percentiles::Of (r.panel.samplesMs); };

    row ("Host change to request at the device, p50", [&] (auto& r) { return Format (host (r).p50, " ms"); });
    row ("Host change to request at the device, p99", [&] (auto& r) { return Format (host (r).p99, " ms"); });
    row ("Panel change to host notification, p50", [&] (auto& r) { return Format (panel (r).p50, " ms"); });
    row ("Panel change to host notification, p99", [&] (auto& r) { return Format (panel (r).p99, " ms"); });
    row ("Changes timed (host / panel), lost",
         [&] (auto& r)
         {
             return std::to_string (r.host.samplesMs.size()) + " / " + std::to_string (r.panel.samplesMs.size()) +
                    ", " + std::to_string (r.host.lost + r.panel.lost) + " lost";
         });
    row ("Message-thread CPU per timer pass, p50", [] (auto& r) { return Format (r.passCpuUs.p50, " µs"); });
    row ("Message-thread CPU per timer pass, p99", [] (auto& r) { return Format (r.passCpuUs.p99, " µs"); });
    row ("Message-thread CPU per timer pass, mean", [] (auto& r) { return Format (r.passCpuUs.mean, " µs"); });
    row ("Timer passes per instance and second", [] (auto& r) { return Format (r.passesPerInstancePerSecond, ""); });
    row ("Message thread busy (share of one core)",
         [] (auto& r) { return Format (100.0 * r.messageThreadShare, " %"); });
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    if (! ParseOptions (argc, argv, options))
        return 2;

    // The processors search for devices on every adapter: only ever inside a namespace of our own.
    NetworkGuard::ExitUnlessPrivate (argv[0]);

    juce::ScopedJuceInitialiser_GUI framework;
    const ScratchFolders folders;

    std::vector<ScenarioResult> results;
    for (const auto instances : { 1, options.instances })
    {
        std::cerr << "Timing " << instances << (instances == 1 ? " instance" : " instances") << " ..." << std::endl;
        results.push_back (RunScenario (instances, options));
        if (! results.back().error.empty())
        {
            std::cerr << "benchmark failed with " << instances << " instance(s): " << results.back().error << "\n";
            return 1;
        }
    }

    std::cout << juce::Time::getCurrentTime().formatted ("%Y-%m-%d").toStdString() << ", "
              << juce::SystemStats::getNumCpus() << " cores (" << juce::SystemStats::getCpuModel().toStdString()
              << "), JUCE " << JUCE_MAJOR_VERSION << "." << JUCE_MINOR_VERSION << "." << JUCE_BUILDNUMBER << "\n\n";
    PrintTable (results);

    for (const auto& r : results)
        if (r.host.lost + r.panel.lost > 0)
        {
            std::cerr << "changes were lost: the link dropped them\n";
            return 1;
        }
    return 0;
}
