/*
 * Drives the JUCE message loop in bounded slices so the caller gets a turn between them.
 * runMessageLoopFor slices a fixed span, and runMessageLoopUntil tests a condition between short
 * runs of it until a bound passes.
 */
#include "MessageLoop.h"

#include <juce_events/juce_events.h>

namespace quell::host
{
namespace
{
// Bounded slices, so a quit request or a condition that now holds is seen promptly.
constexpr double longestSliceMs = 20.0;

bool runSlice (double ms)
{
    // The +1 makes each slice at least 1 ms, so 0.4 ms left still runs 1 ms; a false result from
    // runDispatchLoopUntil is passed up as a quit request.
    return juce::MessageManager::getInstance()->runDispatchLoopUntil (
        static_cast<int> (juce::jmin (ms, longestSliceMs)) + 1);
}
} // namespace

bool runMessageLoopFor (double ms, const std::function<void()>& betweenSlices)
{
    const auto until = juce::Time::getMillisecondCounterHiRes() + ms;

    for (;;)
    {
        const auto left = until - juce::Time::getMillisecondCounterHiRes();

        // A span of zero or less returns true without running the loop.
        if (left <= 0.0)
            return true;

        if (! runSlice (left))
            return false;

        if (betweenSlices)
            betweenSlices();
    }
}

bool runMessageLoopUntil (const std::function<bool()>& condition, double boundMs, int pollMs)
{
    const auto until = juce::Time::getMillisecondCounterHiRes() + boundMs;

    // The condition is tested before any slice, so one that already holds returns true at once,
    // even with boundMs 0.
    while (! condition())
    {
        const auto left = until - juce::Time::getMillisecondCounterHiRes();

        // Each run lasts at most pollMs, 20 ms by default, or whatever is left of the bound if
        // that is less.
        if (left <= 0.0 || ! runMessageLoopFor (juce::jmin (left, static_cast<double> (pollMs))))
            return false;
    }

    return true;
}
} // namespace quell::host
