#pragma once

#include <juce_core/juce_core.h>

#include <filesystem>
#include <functional>

namespace quell::hosttest
{
// The folder that HOME points at for this test process; XDG_DATA_HOME is its
// "share" child. Made fresh by the test main before the framework starts, removed
// when the process ends, so no test reads or writes the real user's files.
const juce::File& isolatedHome();
const juce::File& isolatedDataHome();

// The user's Documents folder as the plug-in names it (Linux: under the isolated HOME).
juce::File documentsFolder();

// What the plug-ins asked the browser to open, one address a line: the test main puts a
// stand-in "xdg-open" first on the PATH, which notes the address here and opens nothing.
juce::File openedPagesLog();

// Lets the message loop run (the plug-ins' timers and async callbacks) for ms.
void pumpMessages (int ms);

// Lets the message loop run until the condition holds, testing it between short
// slices; false when it still does not hold after boundMs.
bool pumpUntil (const std::function<bool()>& condition, int boundMs = 10000);

// The threads of this process: what an instance leaves running shows here.
inline int threadCount()
{
    // Under wine, the Windows tests' threads are this Linux process's threads too.
#if JUCE_WINDOWS
    constexpr const char* tasks = "Z:/proc/self/task";
#else
    constexpr const char* tasks = "/proc/self/task";
#endif
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator (tasks))
        ++count;
    return count;
}
} // namespace quell::hosttest
