#pragma once

#include "EditorOnScreen.h"

#include <juce_core/juce_core.h>

namespace quell::hosttest
{
// A person's input at the editor's window, delivered by the X server through xdotool:
// the events reach the plug-in exactly as a real mouse and keyboard's would. Points are
// in the window's pixels. Each returns false when xdotool failed.

// A left click.
bool clickAt (EditorOnScreen& editor, juce::Point<int> point);

// Presses the left button at from, moves to to in a few steps, releases it there.
bool dragFrom (EditorOnScreen& editor, juce::Point<int> from, juce::Point<int> to);

// Clicks into a text field at point, then types the text key by key.
bool typeInto (EditorOnScreen& editor, juce::Point<int> point, const juce::String& text);
} // namespace quell::hosttest
