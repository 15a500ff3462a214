#pragma once

#include "EditorOnScreen.h"

#include <juce_core/juce_core.h>

namespace quell::hosttest
{
// A person's input at the editor's window, delivered by the X server through xdotool:
// the events reach the plug-in exactly as a real mouse and keyboard's would, and keys go
// where the X server's keyboard focus is, as a person's do. Points are in the window's
// pixels. Each returns false when xdotool failed.

// A left click.
bool clickAt (EditorOnScreen& editor, juce::Point<int> point);

// Two left clicks in quick succession.
bool doubleClickAt (EditorOnScreen& editor, juce::Point<int> point);

// Presses the left button at from, moves to to in a few steps, releases it there.
bool dragFrom (EditorOnScreen& editor, juce::Point<int> from, juce::Point<int> to);

// Types the text key by key, then lets the plug-in take the keys.
bool typeText (const juce::String& text);

// Presses keys such as "Return" or "ctrl+a" (xdotool's names), then lets the plug-in
// take them.
bool pressKeys (const juce::String& keys);

// Runs the message loop until the X server's keyboard focus is in the plug-in's own
// window inside the host's, as it is once the plug-in has taken a click, and a moment
// more, as a person pauses between a click and typing; false when it never gets there.
bool waitForKeyboardInPlugin (EditorOnScreen& editor);

// Clicks into a text field at point, then replaces its text by typing, as a person does.
bool typeInto (EditorOnScreen& editor, juce::Point<int> point, const juce::String& text);

// A click of a mouse button (1 left, 3 right) at a point of the screen.
bool clickScreen (juce::Point<int> point, int button = 1);

// A click on a pop-up menu's item at a point of the screen, as a hand makes it: the pointer
// rests on the item, the button goes down, the pointer moves a little while it is held,
// and the button comes up. The menu follows the mouse from its own timer and takes an item
// only when it has seen the button held over it, so the plug-in's messages run between the
// steps (a click handled as one burst of events leaves the menu open).
bool clickMenuItem (juce::Point<int> point);
} // namespace quell::hosttest
