/*
 * Makes, prepares and deletes instances of each module in turn on the message thread, timing each
 * creation and each deletion with the steady clock. Run alternates the modules' order every round
 * and gives each instance to TimeOne. TimeOne first pumps the loop until the caller's condition
 * holds, and it keeps a sample only if the condition still holds after the timed call. All waiting
 * goes through PumpMessages, so the instances' timers and posted messages run between the timed
 * calls.
 */
#include "InstanceTimings.h"

#include <chrono>
#include <stdexcept>

namespace instancebench
{
namespace
{
using Clock = std::chrono::steady_clock;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// Long enough for a few 40 ms timer passes and what the deletion left to the message thread.
constexpr int lifeMs = 100;
constexpr int conditionBoundMs = 30000;

double MsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

void PumpUntil (const std::function<bool()>& condition)
{
    // Waits in 10 ms steps. waited counts only the pumping, so the time spent in condition() is
    // not part of the 30 s bound.
    for (int waited = 0; ! condition(); waited += 10)
    {
        if (waited > conditionBoundMs)
            throw std::runtime_error ("the condition of the measurement did not come about within 30 s");
        PumpMessages (10);
    }
}
} // namespace

void PumpMessages (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

InstanceTimer::InstanceTimer (quell::host::PluginLoader& pluginLoader, std::vector<juce::PluginDescription> toTime)
    : loader (pluginLoader), modules (std::move (toTime))
{
}

std::vector<ModuleTimings> InstanceTimer::Run (int rounds, const std::function<bool()>& condition)
{
    std::vector<ModuleTimings> timings (modules.size());
    for (int round = 0; round < rounds; ++round)
        for (std::size_t i = 0; i < modules.size(); ++i)
        {
            // Every module comes first as often as it comes last.
            const auto index = round % 2 == 0 ? i : modules.size() - 1 - i;
            // With two modules, index runs 0, 1 in even rounds and 1, 0 in odd rounds, while
            // timings stay indexed by module.
            TimeOne (modules[index], condition, timings[index]);
        }
    return timings;
}

void InstanceTimer::TimeOne (const juce::PluginDescription& module, const std::function<bool()>& condition,
                             ModuleTimings& timings)
{
    PumpUntil (condition);

    juce::String error;
    const bool heldBeforeCreation = condition();
    const auto creation = Clock::now();
    auto instance = loader.createInstance (module, sampleRate, blockSize, error);
    const auto createMs = MsSince (creation);
    if (instance == nullptr)
        throw std::runtime_error ("cannot create " + module.name.toStdString() + ": " + error.toStdString());
    // The creation is timed even when the condition fails; its sample is just not kept.
    if (heldBeforeCreation && condition())
        timings.createMs.push_back (createMs);

    instance->prepareToPlay (sampleRate, blockSize);
    PumpMessages (lifeMs);
    instance->releaseResources();

    const bool heldBeforeDeletion = condition();
    const auto deletion = Clock::now();
    // Only the reset is timed; the pumping after it is not.
    instance.reset();
    const auto deleteMs = MsSince (deletion);
    if (heldBeforeDeletion && condition())
        timings.deleteMs.push_back (deleteMs);

    PumpMessages (lifeMs);
}
} // namespace instancebench
