#pragma once

#include <functional>

namespace quell::host
{
// Runs the message loop (the instances' timers, their windows' events) for ms in short
// slices, calling betweenSlices after each. False when something asked the loop to quit.
bool runMessageLoopFor (double ms, const std::function<void()>& betweenSlices = {});

// Runs the message loop until the condition holds, testing it every pollMs; false when
// it still does not hold after boundMs (or the loop was asked to quit).
bool runMessageLoopUntil (const std::function<bool()>& condition, double boundMs, int pollMs = 20);
} // namespace quell::host
