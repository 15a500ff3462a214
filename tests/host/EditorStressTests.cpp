// Opening and closing the editor over and over, on one instance and on four at once:
// the instances share state within the module, and every close must leave them and
// the window system in a state the next open can use. Nothing may crash or hang, and the
// sanitizer builds must report nothing. Close times are printed for a person to read;
// the benchmark measures them.

#include "ThreadSanitizerBuild.h"
#include "PluginArtefacts.h"
#include "EditorOnScreen.h"
#include "HostTestEnvironment.h"
#include "NetworkSandbox.h"
#include "PluginFolders.h"
#include "PluginLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using quell::hosttest::EditorOnScreen;

// Under the thread sanitizer a round takes seconds; there the rounds look for races between
// an editor's workers and its window, which a dozen rounds show as well as fifty, and the
// plain and address-sanitizer builds run all fifty.
#if QUELL_THREAD_SANITIZER
constexpr int rounds = 12;
#else
constexpr int rounds = 50;
#endif

struct StressCase
{
    const char* label;
    const char* artefact;
    int instances;
};

void PrintTo (const StressCase& c, std::ostream* out) { *out << c.label; }

class EditorOpenCloseStress : public testing::TestWithParam<StressCase>
{
};

TEST_P (EditorOpenCloseStress, OpensAndClosesFiftyTimesInARow)
{
    REQUIRE_PRIVATE_NETWORK();
    const auto& stress = GetParam();

    quell::host::PluginLoader loader;
    juce::String error;
    const auto description = loader.findDescription (juce::File (stress.artefact), error);
    ASSERT_TRUE (description.has_value()) << error;

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;

    for (int i = 0; i < stress.instances; ++i)
    {
        instances.push_back (
            loader.createInstance (*description, quell::hosttest::sampleRate, quell::hosttest::blockSize, error));
        ASSERT_NE (instances.back(), nullptr) << error;
    }

    double slowestCloseMs = 0.0, allClosesMs = 0.0;

    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE (testing::Message() << "round " << round);
        std::vector<std::unique_ptr<EditorOnScreen>> editors;

        // One below the other, as the host places them.
        for (size_t i = 0; i < instances.size(); ++i)
        {
            editors.push_back (
                std::make_unique<EditorOnScreen> (*instances[i], juce::Point<int> (0, static_cast<int> (i) * 250)));
            ASSERT_TRUE (editors.back()->isOpen());
        }

        for (auto& editor : editors)
            ASSERT_TRUE (editor->waitUntilShown()) << "a window never appeared";

        // Every other round the editors close as soon as they show, before the plug-in
        // may have drawn; in the others the plug-in's timers run for a while first.
        if (round % 2 == 1)
            quell::hosttest::pumpMessages (60);

        // In an order other than the opening one, as a person closes windows.
        std::reverse (editors.begin(), editors.end());

        for (auto& editor : editors)
        {
            const auto ms = editor->close();
            slowestCloseMs = std::max (slowestCloseMs, ms);
            allClosesMs += ms;
        }

        for (const auto& instance : instances)
            ASSERT_EQ (instance->getActiveEditor(), nullptr);
    }

    std::cout << "[ close    ] " << rounds * stress.instances << " closes, "
              << allClosesMs / (rounds * stress.instances) << " ms on average, slowest " << slowestCloseMs << " ms"
              << std::endl;

    // The instances still work as a host uses them after all of that.
    for (const auto& instance : instances)
    {
        juce::MemoryBlock state;
        instance->getStateInformation (state);
        EXPECT_GT (state.getSize(), 0u);
    }

    instances.clear();
    quell::hosttest::makerFolder().deleteRecursively();
}

std::string stressName (const testing::TestParamInfo<StressCase>& info) { return info.param.label; }

INSTANTIATE_TEST_SUITE_P (Instances, EditorOpenCloseStress,
                          testing::Values (StressCase { "VST3_OneInstance", QUELL_VST3_ARTEFACT, 1 },
                                           StressCase { "VST3_FourInstances", QUELL_VST3_ARTEFACT, 4 },
                                           StressCase { "VST2_OneInstance", QUELL_VST2_ARTEFACT, 1 },
                                           StressCase { "VST2_FourInstances", QUELL_VST2_ARTEFACT, 4 }),
                          stressName);
} // namespace
