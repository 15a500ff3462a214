#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace WindowPaint
{
// Draws what the component's window has waiting to be repainted and hands the picture to
// the window system at once. The framework otherwise draws on its next display-refresh
// tick and, on X11, leaves the picture in the connection's buffer until a later call
// sends it; together that held a needle turn back by up to two refresh intervals.
// Message thread only; does nothing for a component without a window.
void ShowPendingPaintNow (juce::Component& component);

// The same for every window of this process: the editor's, and the alerts, menus and
// dialogs it opened. Message thread only.
void ShowAllPendingPaintsNow();

// Shows the component's pending paint as the message thread's next job, so that a caller
// on a timer does not draw inside its own tick. Message thread only.
class ShowSoon : private juce::AsyncUpdater
{
public:
    explicit ShowSoon (juce::Component& component) noexcept : shown (component) {}
    ~ShowSoon() override { cancelPendingUpdate(); }

    void Request() { triggerAsyncUpdate(); }

    // The same for every window of the process.
    void RequestAll()
    {
        everyWindow = true;
        triggerAsyncUpdate();
    }

private:
    void handleAsyncUpdate() override
    {
        if (std::exchange (everyWindow, false))
            ShowAllPendingPaintsNow();
        else
            ShowPendingPaintNow (shown);
    }

    juce::Component& shown;
    bool everyWindow = false;
};

// Notices whether the display's refresh reaches a component's window. On Windows the
// framework keeps every repaint until the display's next vertical blank, which a thread
// waits for through DXGI; where that wait fails (wine, whose DXGI answers "not
// implemented", or a display that reports none) nothing a window repaints ever reaches the
// screen. The owner's frame timer asks on each tick and, when no refresh came since the
// last one, draws what waits itself. Message thread only.
class RefreshWatch
{
public:
    explicit RefreshWatch (juce::Component& component);

    // True when a refresh reached the window since the last call. The first call counts
    // the time since the watch began.
    bool TakeRefreshSeen() noexcept;

private:
    bool refreshSeen = false;
    juce::VBlankAttachment attachment;
};
} // namespace WindowPaint
