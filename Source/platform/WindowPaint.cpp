// The framework's X11 declarations are public but only included on request.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/WindowPaint.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace WindowPaint
{
void ShowPendingPaintNow (juce::Component& component)
{
    auto* peer = component.getPeer();
    if (peer == nullptr)
        return;

    peer->performAnyPendingRepaintsNow();

#if JUCE_LINUX || JUCE_BSD
    if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
        if (auto* display = windowSystem->getDisplay())
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            juce::X11Symbols::getInstance()->xFlush (display);
        }
#endif
}

void ShowAllPendingPaintsNow()
{
    // A paint may open or close a window; each one is looked up afresh.
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (auto* peer = juce::ComponentPeer::getPeer (i))
            ShowPendingPaintNow (peer->getComponent());
}

RefreshWatch::RefreshWatch (juce::Component& component) : attachment (&component, [this] { refreshSeen = true; }) {}

bool RefreshWatch::TakeRefreshSeen() noexcept { return std::exchange (refreshSeen, false); }
} // namespace WindowPaint
