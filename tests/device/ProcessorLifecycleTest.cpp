// Hosts create and destroy instances on threads of their own, sometimes while their
// message thread waits for that very thread, and while the message thread runs the
// timers of other instances. None of it may hang, crash or leave anything running.

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>

#include "core/GlobalData.h"
#include "core/QuellmarindovastrelProcessor.h"
#include "device/InstanceMailbox.h"
#include "presets/KnobDocument.h"
#include "presets/PresetFile.h"
#include "support/NetworkSandbox.h"
#include "unit/MessagePump.h"
#include "unit/TempFolders.h"

namespace
{
using Processor = QuellmarindovastrelProcessor;

std::string threadNames()
{
    std::string names;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/task"))
        names += juce::File (entry.path().string() + "/comm").loadFileAsString().trim().toStdString() + " ";
    return names;
}

int threadCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator ("/proc/self/task"))
        ++count;
    return count;
}

class ProcessorLifecycle : public TempFoldersTest
{
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        // The framework's timer thread, started by the message loop for the first timer,
        // stays for good.
        Processor warmUp;
        MessagePump::PumpMessagesUntil ([] { return threadNames().find ("JUCE Timer") != std::string::npos; }, 5000);
    }

    // Everything a destroyed instance hands to the message thread is released there, and
    // every worker it had has ended.
    bool Settles (int threadsBefore, int liveInstances)
    {
        return MessagePump::PumpMessagesUntil (
            [&] { return InstanceMailbox::Get().GetLiveCount() == liveInstances && threadCount() <= threadsBefore; },
            20000);
    }

    juce::File WritePreset (double value) const
    {
        const auto file = folders.documents.getChildFile ("lifecycle.preset");
        std::vector<float> knobs (20, static_cast<float> (value));
        knobs[2] = 3.0f;
        juce::String whyNot;
        EXPECT_TRUE (PresetFile::Write (*KnobDocument (20).Build (knobs), file, whyNot)) << whyNot;
        return file;
    }
};

// The message thread itself waits for the host thread: no message-manager lock may be
// taken there, and nothing may wait for the message thread without an end.
TEST_F (ProcessorLifecycle, CreatedAndDestroyedOnAHostThreadWhileTheMessageThreadWaitsForIt)
{
    const auto threadsBefore = threadCount();

    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<Processor> processor;
        std::thread ([&] { processor = std::make_unique<Processor>(); }).join();
        ASSERT_NE (processor, nullptr);

        // Its sliders and buttons come with its first pass on the message thread.
        EXPECT_TRUE (MessagePump::PumpMessagesUntil ([&] { return processor->KnobsCreated(); }));
        std::thread ([&] { processor.reset(); }).join();
    }

    EXPECT_TRUE (Settles (threadsBefore, 0)) << threadNames() << "; " << threadsBefore << " before";
}

// A restore and a preset import under way, the message thread running the timers of this
// and other instances, and the host destroying instances from its own thread at random
// moments of their passes.
TEST_F (ProcessorLifecycle, TwoHundredRoundsOfHostThreadCreateAndDestroyBesideRunningInstances)
{
    const auto preset = WritePreset (0.4);
    auto first = std::make_unique<Processor>();
    auto second = std::make_unique<Processor>();

    juce::MemoryBlock state;
    first->getStateInformation (state);
    const auto threadsBefore = threadCount();

    std::atomic<bool> done { false };
    std::atomic<int> rounds { 0 };
    std::thread host (
        [&]
        {
            std::mt19937 random (20261212);
            for (int round = 0; round < 200; ++round)
            {
                auto processor = std::make_unique<Processor>();
                processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
                processor->GetGlobalData().RequestPresetImport (preset.getFullPathName().toStdString());
                std::this_thread::sleep_for (std::chrono::milliseconds (random() % 60));
                processor.reset();
                ++rounds;
            }
            done = true;
        });

    const auto finished = MessagePump::PumpMessagesUntil (
        [&]
        {
            first->GetGlobalData().RequestPresetImport (preset.getFullPathName().toStdString());
            second->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
            return done.load();
        },
        240000);

    if (! finished)
    {
        ADD_FAILURE() << "the host thread hangs after " << rounds.load() << " rounds";
        std::abort(); // it cannot be joined
    }

    host.join();
    EXPECT_EQ (rounds.load(), 200);
    EXPECT_TRUE (Settles (threadsBefore, 2)) << threadNames() << "; " << threadsBefore << " before";

    // The instances that ran beside them still work.
    EXPECT_TRUE (first->KnobsCreated());
    first->timerCallback();
    second->timerCallback();
}
// The product record goes last, after everything that borrowed it, and the log says so.
TEST_F (ProcessorLifecycle, TheReleaseIsLoggedToTheProductRecord)
{
    LogDetail::FixLogFileNameForTests ("01-01-2026.txt");
    {
        Processor processor;
    }
    const auto log = ReadBytes (folders.ProductFolder().getChildFile ("01-01-2026.txt"));
    const auto broadcaster = log.find ("0:::Delete the broadcaster is done:::");
    const auto settings = log.find ("0:::Delete globalSettings:::");
    const auto settingsDone = log.find ("0:::Delete globalSettings is done:::");
    ASSERT_NE (broadcaster, std::string::npos) << log;
    ASSERT_NE (settings, std::string::npos) << log;
    ASSERT_NE (settingsDone, std::string::npos) << log;
    EXPECT_LT (broadcaster, settings);
    EXPECT_LT (settings, settingsDone);
}
} // namespace
