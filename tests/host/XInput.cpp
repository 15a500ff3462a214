#include "XInput.h"

#include <X11/Xlib.h>

#include <memory>

namespace quell::hosttest
{
namespace
{
constexpr int xdotoolBoundMs = 20000;

bool run (const juce::StringArray& arguments)
{
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);
    juce::ChildProcess xdotool;
    return xdotool.start (command) && xdotool.waitForProcessToFinish (xdotoolBoundMs) && xdotool.getExitCode() == 0;
}

// The innermost X window under the pointer: the plug-in's own window inside the host's.
// Key events sent there reach the plug-in however the host passes on the focus.
juce::String innermostWindowUnderPointer()
{
    const std::unique_ptr<Display, int (*) (Display*)> display (XOpenDisplay (nullptr), XCloseDisplay);
    if (display == nullptr)
        return {};

    ::Window window = DefaultRootWindow (display.get());
    for (;;)
    {
        ::Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int mask = 0;
        if (! XQueryPointer (display.get(), window, &root, &child, &rootX, &rootY, &x, &y, &mask) || child == 0)
            break;
        window = child;
    }
    return juce::String (static_cast<juce::int64> (window));
}

juce::StringArray moveTo (EditorOnScreen& editor, juce::Point<int> point)
{
    return { "mousemove",
             "--sync",
             "--window",
             juce::String (static_cast<juce::int64> (editor.getWindow().nativeWindow())),
             juce::String (point.x),
             juce::String (point.y) };
}
} // namespace

bool clickAt (EditorOnScreen& editor, juce::Point<int> point)
{
    return clickInWindow (editor.getWindow().nativeWindow(), point);
}

bool dragFrom (EditorOnScreen& editor, juce::Point<int> from, juce::Point<int> to)
{
    auto command = moveTo (editor, from);
    command.add ("mousedown");
    command.add ("1");
    constexpr int steps = 6;
    for (int step = 1; step <= steps; ++step)
    {
        const auto at = from + (to - from) * step / steps;
        command.addArray (moveTo (editor, at));
        command.addArray ({ "sleep", "0.05" });
    }
    command.addArray ({ "mouseup", "1" });
    return run (command);
}

bool typeInto (EditorOnScreen& editor, juce::Point<int> point, const juce::String& text)
{
    auto click = moveTo (editor, point);
    click.addArray ({ "click", "1", "sleep", "0.2" });
    if (! run (click))
        return false;

    const auto target = innermostWindowUnderPointer();
    // Everything in the field is selected first, so the text replaces it.
    return target.isNotEmpty() && run ({ "key", "--window", target, "ctrl+a" }) &&
           run ({ "type", "--window", target, "--delay", "40", text });
}
} // namespace quell::hosttest
