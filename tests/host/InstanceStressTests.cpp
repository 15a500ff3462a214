// Many instances of the built VST3 in one host process, created and destroyed in an
// order drawn from a printed seed: the host must never hang or crash, and no two live
// instances may hold the same registration number (the number decides which instance
// is the master and which mailbox slot and settings folder an instance uses).
//
// QUELL_STRESS_SEED=<n> repeats a run.

#include "PluginArtefacts.h"
#include "HostTestEnvironment.h"
#include "NetworkSandbox.h"
#include "PluginFolders.h"
#include "PluginLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <sstream>
#include <thread>

namespace
{
using quell::hosttest::pumpMessages;
using quell::hosttest::pumpUntil;

constexpr int instanceSlots = 8;
constexpr int rounds = 50;

unsigned int chooseSeed()
{
    if (const auto* given = std::getenv ("QUELL_STRESS_SEED"); given != nullptr && *given != '\0')
        return static_cast<unsigned int> (std::strtoul (given, nullptr, 10));

    return std::random_device {}();
}

std::string describe (const std::map<int, int>& liveNumbers)
{
    std::ostringstream text;

    for (const auto& [slot, number] : liveNumbers)
        text << " slot " << slot << ": " << number;

    return text.str();
}

TEST (InstanceStress, EightInstancesComeAndGoInRandomOrderWithUniqueRegistrationNumbers)
{
    REQUIRE_PRIVATE_NETWORK();

    const auto seed = chooseSeed();
    std::cout << "[ seed     ] QUELL_STRESS_SEED=" << seed << std::endl;
    RecordProperty ("seed", std::to_string (seed));
    SCOPED_TRACE (testing::Message() << "QUELL_STRESS_SEED=" << seed);
    std::mt19937 random (seed);

    quell::host::PluginLoader loader;
    juce::String error;
    const auto description = loader.findDescription (juce::File (QUELL_VST3_ARTEFACT), error);
    ASSERT_TRUE (description.has_value()) << error;

    std::array<std::unique_ptr<juce::AudioPluginInstance>, instanceSlots> instances;
    std::map<int, int> liveNumbers; // slot -> registration number

    std::array<int, instanceSlots> order {};
    std::iota (order.begin(), order.end(), 0);

    const auto create = [&] (int slot)
    {
        const auto before = quell::hosttest::registrationNumbers().size();
        instances[static_cast<size_t> (slot)] =
            loader.createInstance (*description, quell::hosttest::sampleRate, quell::hosttest::blockSize, error);
        ASSERT_NE (instances[static_cast<size_t> (slot)], nullptr) << error;

        ASSERT_TRUE (pumpUntil ([&] { return quell::hosttest::registrationNumbers().size() > before; }))
            << "no registration was logged for the instance in slot " << slot;
        const auto numbers = quell::hosttest::registrationNumbers();
        ASSERT_EQ (numbers.size(), before + 1) << "one creation logged several registrations";

        const auto number = numbers.back();
        EXPECT_GE (number, 1);

        for (const auto& [otherSlot, otherNumber] : liveNumbers)
            ASSERT_NE (otherNumber, number)
                << "the instance in slot " << slot << " got the number of the live one in slot " << otherSlot
                << "; live:" << describe (liveNumbers);

        liveNumbers[slot] = number;
    };

    const auto destroy = [&] (int slot)
    {
        instances[static_cast<size_t> (slot)].reset();
        liveNumbers.erase (slot);
    };

    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE (testing::Message() << "round " << round);
        std::shuffle (order.begin(), order.end(), random);

        // The first round fills every slot; later ones toggle about half of them, so the
        // number of live instances wanders and the master goes as often as a slave.
        for (const auto slot : order)
        {
            if (round > 0 && std::uniform_int_distribution<int> (0, 1) (random) == 0)
                continue;

            if (instances[static_cast<size_t> (slot)] == nullptr)
                ASSERT_NO_FATAL_FAILURE (create (slot));
            else
                destroy (slot);

            // Sometimes at once, sometimes after the timers and workers got going.
            pumpMessages (std::uniform_int_distribution<int> (0, 60) (random));
        }
    }

    std::shuffle (order.begin(), order.end(), random);

    for (const auto slot : order)
        destroy (slot);

    pumpMessages (50);
}
// Each module binary keeps its own mailbox: the first VST 2 instance is the master of
// its module although a VST3 master already lives in the same process.
TEST (InstanceStress, EachModuleInOneProcessHasItsOwnMaster)
{
    REQUIRE_PRIVATE_NETWORK();

    quell::host::PluginLoader loader;
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;

    const auto create = [&] (const char* artefact)
    {
        juce::String error;
        const auto description = loader.findDescription (juce::File (artefact), error);
        EXPECT_TRUE (description.has_value()) << error;
        if (! description.has_value())
            return -1;

        const auto before = quell::hosttest::registrationNumbers().size();
        instances.push_back (
            loader.createInstance (*description, quell::hosttest::sampleRate, quell::hosttest::blockSize, error));
        EXPECT_NE (instances.back(), nullptr) << error;
        EXPECT_TRUE (pumpUntil ([&] { return quell::hosttest::registrationNumbers().size() > before; }));
        const auto numbers = quell::hosttest::registrationNumbers();
        return numbers.empty() ? -1 : numbers.back();
    };

    EXPECT_EQ (create (QUELL_VST3_ARTEFACT), 1);
    EXPECT_EQ (create (QUELL_VST2_ARTEFACT), 1);
    EXPECT_EQ (create (QUELL_VST3_ARTEFACT), 2);
    EXPECT_EQ (create (QUELL_VST2_ARTEFACT), 2);

    while (! instances.empty())
        instances.pop_back();
    pumpMessages (50);
}

// The framework's VST3 hosting runs the plug-in's clean-up on the message thread whichever
// thread releases the instance, but then frees its own 60 Hz parameter timer on the
// releasing thread while that timer's callback can still run on the message thread
// (under wine this corrupted the heap now and then). A host thread therefore hands the
// release to the message thread and waits: the plug-in sees the same calls as before.
void releaseOnTheMessageThread (std::unique_ptr<juce::AudioPluginInstance> instance)
{
    juce::WaitableEvent released;
    juce::MessageManager::callAsync (
        [&instance, &released]
        {
            instance.reset();
            released.signal();
        });
    released.wait();
}
} // namespace

// A host thread that is not the message thread creates, restores and destroys instances
// while the message thread runs the timers of two other instances and restores them: 200
// rounds without a crash or a hang, and nothing of the destroyed instances left running.
TEST (InstanceStress, AHostThreadCreatesAndDestroysBesideRunningInstances)
{
    REQUIRE_PRIVATE_NETWORK();

    quell::host::PluginLoader loader;
    juce::String error;
    const auto description = loader.findDescription (juce::File (QUELL_VST3_ARTEFACT), error);
    ASSERT_TRUE (description.has_value()) << error;

    const auto make = [&]
    { return loader.createInstance (*description, quell::hosttest::sampleRate, quell::hosttest::blockSize, error); };
    auto first = make();
    auto second = make();
    ASSERT_NE (first, nullptr) << error;
    ASSERT_NE (second, nullptr) << error;
    pumpMessages (200);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    const auto threadsBefore = quell::hosttest::threadCount();

    std::atomic<bool> done { false };
    std::atomic<int> roundsDone { 0 };
    std::thread host (
        [&]
        {
            std::mt19937 random (20261212);
            for (int round = 0; round < 200; ++round)
            {
                juce::String why;
                auto instance =
                    loader.createInstance (*description, quell::hosttest::sampleRate, quell::hosttest::blockSize, why);
                if (instance == nullptr)
                    break;
                instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
                std::this_thread::sleep_for (std::chrono::milliseconds (random() % 50));
                releaseOnTheMessageThread (std::move (instance));
                ++roundsDone;
            }
            done = true;
        });

    const auto finished = pumpUntil (
        [&]
        {
            second->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
            return done.load();
        },
        300000);

    if (! finished)
    {
        ADD_FAILURE() << "the host thread hangs after " << roundsDone.load() << " rounds";
        std::abort(); // it cannot be joined
    }

    host.join();
    EXPECT_EQ (roundsDone.load(), 200);
    EXPECT_TRUE (pumpUntil ([&] { return quell::hosttest::threadCount() <= threadsBefore; }, 20000))
        << quell::hosttest::threadCount() << " threads, " << threadsBefore << " before";

    first.reset();
    second.reset();
    pumpMessages (50);
}
