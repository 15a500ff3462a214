#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
class Component;
}

namespace WindowPaint
{
// Draws what the component's window has waiting to be repainted and hands the picture to
// the window system at once. The framework otherwise draws on its next display-refresh
// tick and, on X11, leaves the picture in the connection's buffer until a later call
// sends it; together that held a needle turn back by up to two refresh intervals.
// Message thread only; does nothing for a component without a window.
void ShowPendingPaintNow (juce::Component& component);

// Shows the component's pending paint as the message thread's next job, so that a caller
// on a timer does not draw inside its own tick. Message thread only.
class ShowSoon : private juce::AsyncUpdater
{
public:
    explicit ShowSoon (juce::Component& component) noexcept : shown (component) {}
    ~ShowSoon() override { cancelPendingUpdate(); }

    void Request() { triggerAsyncUpdate(); }

private:
    void handleAsyncUpdate() override { ShowPendingPaintNow (shown); }

    juce::Component& shown;
};
} // namespace WindowPaint
