// Times the creation and deletion of instances of our VST3 module in our host, against a
// bare pass-through VST3 built the same way: with no other instance alive, and beside a
// master instance whose device search is under way. Run it through scripts/bench.

#include "FigureTable.h"
#include "HostedBenchMain.h"
#include "HostProcess.h"
#include "InstanceTimings.h"
#include "NetworkGuard.h"
#include "Percentiles.h"
#include "PluginLoader.h"
#include "SearchingMaster.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/stat.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

namespace
{
// What the figures are held to: ours against the pass-through, medians.
constexpr double creationRatioTarget = 3.0;
constexpr double deletionRatioTarget = 2.0;

// The command line's settings: rounds is how many instances of each module are timed under each
// condition.
struct Options
{
    int rounds = 25;
};

bool ParseOptions (int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string name = argv[i];
        // Any argument other than --rounds followed by a count of at least 1 prints the usage and
        // fails. atoi reads a non-number as 0, which is refused, and a repeated --rounds keeps the
        // last count; for example "--rounds 10" sets 10 and skips past the 10.
        if (name != "--rounds" || i + 1 >= argc || (options.rounds = std::atoi (argv[++i])) < 1)
        {
            std::cerr << "usage: quell-instance-bench [--rounds N]\n"
                         "  N instances of each module per condition (default 25)\n";
            return false;
        }
    }
    return true;
}

// Looks the built module up by its file path. A missing description throws, and HostedBench::Main
// reports that and returns 1.
juce::PluginDescription Describe (quell::host::PluginLoader& loader, const char* artefact)
{
    juce::String error;
    const auto description = loader.findDescription (juce::File (artefact), error);
    if (! description)
        throw std::runtime_error (error.toStdString() + " (scripts/bench builds it)");
    return *description;
}

// One column of the table: timings holds ours at index 0 and the pass-through at index 1, the
// order given to InstanceTimer, or is empty when the condition could not be set up, and then
// skipped says why.
struct Condition
{
    std::string name;
    std::vector<instancebench::ModuleTimings> timings; // ours, then the pass-through
    std::string skipped;
};

// Adds two rows for the figure that samples points at, creation or deletion times: the two medians
// side by side, then their ratio held to ratioTarget. A condition without timings shows "not
// measured" in both rows.
void AddRows (FigureTable& table, const std::vector<Condition>& conditions, const char* what,
              std::vector<double> instancebench::ModuleTimings::*samples, double ratioTarget)
{
    const auto median = [samples] (const Condition& c, std::size_t module)
    { return Percentiles::Of (c.timings[module].*samples).p50; };
    const auto cells = [&] (auto cell)
    {
        std::vector<std::string> all;
        for (const auto& c : conditions)
            all.push_back (c.timings.empty() ? "not measured" : cell (c));
        return all;
    };

    const std::string figure (what);
    table.Add (figure + ", median: ours / pass-through", cells (
                                                             [&] (const Condition& c) {
                                                                 return FigureTable::Format (median (c, 0), " ms", 2) +
                                                                        " / " +
                                                                        FigureTable::Format (median (c, 1), " ms", 2);
                                                             }));

    bool met = true;
    table.Add (figure + ", ratio of the medians",
               cells (
                   [&] (const Condition& c)
                   {
                       // With a median of 6 ms for ours and 2.5 ms for the pass-through the ratio
                       // is 2.40 ×, which meets the creation target of 3 but would miss the
                       // deletion target of 2.
                       const auto ratio = median (c, 0) / median (c, 1);
                       met = met && ratio <= ratioTarget;
                       return FigureTable::Format (ratio, " ×", 2);
                   }),
               "≤ " + FigureTable::Format (ratioTarget, " ×", 0), met);
}

// Describes both modules, warms them up, times options.rounds instances of each under two
// conditions and prints the table. A condition that cannot be set up is reported under the table
// rather than ending the run.
int Run (const Options& options)
{
    quell::host::PluginLoader loader;
    const auto ours = Describe (loader, QUELL_VST3_ARTEFACT);
    const auto passThrough = Describe (loader, QUELL_PASS_THROUGH_ARTEFACT);
    instancebench::InstanceTimer timer (loader, { ours, passThrough });
    // The first condition has nothing to wait for, so every sample counts.
    const auto always = [] { return true; };

    // The first instances of a module pay for what the module sets up once.
    timer.Run (2, always);

    std::vector<Condition> conditions;
    std::cerr << "Timing instances with no other instance alive ..." << std::endl;
    conditions.push_back ({ "no other instance", timer.Run (options.rounds, always), {} });

    std::cerr << "Timing instances beside a master whose device search is under way ..." << std::endl;
    conditions.push_back ({ "beside a searching master", {}, {} });
    {
        // The master lives only in this block, so its deletion happens outside every timing. The
        // timer keeps a sample only when IsSearching held right before and after the timed call.
        const instancebench::SearchingMaster master (loader, ours);
        if (master.Available())
        {
            conditions.back().timings = timer.Run (options.rounds, [&master] { return master.IsSearching(); });
            std::cerr << "(the device saw " << master.GreetingsSeen() << " discovery greetings)" << std::endl;
        }
        else
            conditions.back().skipped = master.Why();
    }
    // Runs the message loop for 200 ms once the master is gone, before the table is built.
    instancebench::PumpMessages (200);

    std::vector<std::string> columns;
    for (const auto& c : conditions)
        columns.push_back (c.name);
    FigureTable table (columns);
    AddRows (table, conditions, "Instance creation", &instancebench::ModuleTimings::createMs, creationRatioTarget);
    AddRows (table, conditions, "Instance deletion", &instancebench::ModuleTimings::deleteMs, deletionRatioTarget);

    // Counts only our module's samples. A sample is dropped when its condition failed around the
    // timed call, so with 25 rounds a cell can read below 25 / 25.
    std::vector<std::string> counts;
    for (const auto& c : conditions)
        counts.push_back (c.timings.empty() ? "none"
                                            : std::to_string (c.timings[0].createMs.size()) + " / " +
                                                  std::to_string (c.timings[0].deleteMs.size()));
    table.Add ("Instances of ours timed (creation / deletion)", counts);

    std::cout << "\n";
    table.Print (std::cout);
    for (const auto& c : conditions)
        if (! c.skipped.empty())
            std::cout << "Not measured " << c.name << ": " << c.skipped << "\n";
    // The table is followed first by the skipped conditions, then by the missed targets.
    for (const auto& figure : table.Missed())
        std::cout << "Target missed: " << figure << "\n";
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    if (! ParseOptions (argc, argv, options))
        return 2;

    return HostedBench::Main (argv[0], "quell-instance-bench", [&options] { return Run (options); });
}
