#pragma once

#include <JuceHeader.h>

#include <functional>

// The framework's own step of its message loop (defined by its Linux event loop).
// runDispatchLoopUntil exists only where modal loops are permitted, and the product
// is built without them.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace MessagePump
{
// Runs the message loop, and with it every timer of the product, until done() holds;
// false when that takes longer than the bound, which only says "it did not hang", not
// how fast it was.
inline bool PumpMessagesUntil (const std::function<bool()>& done, int boundMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (boundMs);

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}
} // namespace MessagePump
