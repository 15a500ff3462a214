// The framework's X11 declarations are public but only included on request.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/WindowPaint.h"

#include <juce_gui_basics/juce_gui_basics.h>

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
} // namespace WindowPaint
