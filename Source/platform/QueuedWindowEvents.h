#pragma once

#include <juce_events/juce_events.h>

// Window-system events that the display connection has already read but nobody has handed
// out. The framework hands out X events only when the connection's socket becomes
// readable, and inside a host that is the host's poll on it. Every request that waits for
// an answer (a pointer query, the check for a finished picture transfer) reads the events
// that arrived meanwhile into the connection's own queue, where no poll sees them: they wait
// for the next byte on the socket. When a menu closed, its Expose for the editor's window
// waited so, and without a compositor the menu's picture stayed on the editor until the
// mouse moved over it.
namespace QueuedWindowEvents
{
// Hands every event waiting in the queue to the framework, as if the socket had become
// readable; true when there were some. Does nothing where no X display is open, and on
// systems other than Linux. Message thread only.
bool DispatchWaiting();

// Looks for waiting events on a short timer while it lives. The instances of a module share
// one through juce::SharedResourcePointer. Message thread only.
class Pump : private juce::Timer
{
public:
    Pump();
    ~Pump() override;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE (Pump)
};
} // namespace QueuedWindowEvents
