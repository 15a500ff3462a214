// The framework's X11 declarations are public but only included on request.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/QueuedWindowEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
#include <vector>

// The framework's entry to the callback it runs when a descriptor becomes readable; its
// plug-in wrappers use it to let a host's run loop drive the X connection.
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace QueuedWindowEvents
{
namespace
{
// An event may wait this long; a frame of the editor's meter is 20 ms.
constexpr int lookEveryMs = 20;
} // namespace

bool DispatchWaiting()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr)
        return false;

    auto* display = windowSystem->getDisplay();
    if (display == nullptr)
        return false;

    int connection = -1;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        auto* x11 = juce::X11Symbols::getInstance();
        // QueuedAlready reads nothing from the socket: the events that a poll would not see.
        if (x11->xEventsQueued (display, QueuedAlready) <= 0)
            return false;
        connection = x11->xConnectionNumber (display);
    }

    // The framework's own handler for the connection: it hands out every queued event and
    // whatever else has arrived, exactly as when the host's poll finds the socket readable.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
    return true;
#else
    return false;
#endif
}

Pump::Pump() { startTimer (lookEveryMs); }

Pump::~Pump() { stopTimer(); }

void Pump::timerCallback() { DispatchWaiting(); }
} // namespace QueuedWindowEvents
