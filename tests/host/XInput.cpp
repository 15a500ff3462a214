/*
 * Drives the editor with real X input by building xdotool command lines, often several commands
 * chained into one run, and handing them to runXdotool. Points in the window go through the
 * editor's native window id; points on the screen do not. Keyboard steps run the plug-in's message
 * loop afterwards. typeInto sends keys only once keyboardInPlugin, using a display connection of
 * its own, finds the X focus inside the editor's window.
 */
#include "XInput.h"

#include "HostTestEnvironment.h"

#include <X11/Xlib.h>

#include <memory>

namespace quell::hosttest
{
namespace
{
// What a person's pause between a click and the first key, or after typing, gives the
// plug-in to take its events: the framework's focus callbacks come after the X events.
constexpr int pauseMs = 300;

// Only whether xdotool gave a result counts; its output is dropped.
bool run (const juce::StringArray& arguments) { return runXdotool (arguments).has_value(); }

using DisplayHandle = std::unique_ptr<Display, int (*) (Display*)>;

// A failed XOpenDisplay leaves the handle empty, so XCloseDisplay runs only for a display that was
// opened.
DisplayHandle openDisplay() { return { XOpenDisplay (nullptr), XCloseDisplay }; }

// True when window lies strictly inside ancestor's tree.
bool isStrictlyInside (Display* display, ::Window window, ::Window ancestor)
{
    // Climbs one parent per XQueryTree call. For ancestor A with child B holding the focused C,
    // C's parent is B and B's parent is A, so the result is true. Reaching the root first, or a
    // failed query, gives false.
    while (window != 0 && window != ancestor)
    {
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (! XQueryTree (display, window, &root, &parent, &children, &count))
            return false;
        if (children != nullptr)
            XFree (children);
        if (parent == ancestor)
            return true;
        if (parent == root)
            return false;
        window = parent;
    }
    return false;
}

bool keyboardInPlugin (EditorOnScreen& editor)
{
    const auto display = openDisplay();
    if (display == nullptr)
        return false;

    ::Window focused = 0;
    int revert = 0;
    XGetInputFocus (display.get(), &focused, &revert);
    // None and PointerRoot are focus values rather than windows, so they are rejected before the
    // tree walk.
    return focused > PointerRoot && isStrictlyInside (display.get(), focused, editor.getWindow().nativeWindow());
}

juce::StringArray moveTo (EditorOnScreen& editor, juce::Point<int> point)
{
    // With --window, xdotool takes the point in the editor window's pixels rather than the
    // screen's.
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

bool doubleClickAt (EditorOnScreen& editor, juce::Point<int> point)
{
    auto command = moveTo (editor, point);
    command.addArray ({ "click", "--repeat", "2", "--delay", "80", "1" });
    return run (command);
}

bool dragFrom (EditorOnScreen& editor, juce::Point<int> from, juce::Point<int> to)
{
    auto command = moveTo (editor, from);
    command.add ("mousedown");
    command.add ("1");
    constexpr int steps = 6;
    for (int step = 1; step <= steps; ++step)
    {
        // Multiplying before dividing keeps each step on the line, and the last step lands exactly
        // on to: from (0,0) to (60,30) passes (10,5) and (20,10) and ends at (60,30).
        const auto at = from + (to - from) * step / steps;
        command.addArray (moveTo (editor, at));
        command.addArray ({ "sleep", "0.05" });
    }
    command.addArray ({ "mouseup", "1" });
    return run (command);
}

bool typeText (const juce::String& text)
{
    const bool typed = run ({ "type", "--delay", "40", "--", text });
    pumpMessages (pauseMs);
    return typed;
}

bool pressKeys (const juce::String& keys)
{
    const bool pressed = run ({ "key", keys });
    pumpMessages (pauseMs);
    return pressed;
}

bool waitForKeyboardInPlugin (EditorOnScreen& editor)
{
    if (! pumpUntil ([&] { return keyboardInPlugin (editor); }, windowBoundMs))
        return false;
    pumpMessages (pauseMs);
    return true;
}

bool typeInto (EditorOnScreen& editor, juce::Point<int> point, const juce::String& text)
{
    // Everything in the field is selected first, so the text replaces it.
    return clickAt (editor, point) && waitForKeyboardInPlugin (editor) && pressKeys ("ctrl+a") && typeText (text);
}

bool clickScreen (juce::Point<int> point, int button)
{
    return run (
        { "mousemove", "--sync", juce::String (point.x), juce::String (point.y), "click", juce::String (button) });
}

bool clickMenuItem (juce::Point<int> point)
{
    constexpr int restMs = 200;
    // Runs the message loop for restMs, because the predicate never turns true.
    const auto pause = [] { pumpUntil ([] { return false; }, restMs); };
    const auto moveTo = [] (juce::Point<int> p) {
        return run ({ "mousemove", "--sync", juce::String (p.x), juce::String (p.y) });
    };

    // The comma operator rests before the press. A failed first move skips the press, but the move
    // and release below still run.
    const bool pressed = moveTo (point) && (pause(), run ({ "mousedown", "1" }));
    pause();
    const bool moved = moveTo (point + juce::Point<int> (2, 0));
    pause();
    const bool released = run ({ "mouseup", "1" });
    return pressed && moved && released;
}
} // namespace quell::hosttest
