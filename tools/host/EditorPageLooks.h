#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quell::host
{
// The editor's pages as a person tells them apart on the screen, at the default Size 0.1
// (880 x 240, dual mono 880 x 481): a few pixels or regions that only that page shows.
// A paint that drew nothing leaves the window black where the page should be, and the
// loading state is a black window with the spinner's tile: neither passes for any page.
enum class EditorPage
{
    connecting,   // white, with the turning spinner in the middle
    addressEntry, // white, the sad face and the black "Ok" under the address fields
    stereo,       // one row of the dark front panel with its light meter face
    dualMono,     // two rows of it
    presets       // the blue preset browser with its folder column and "Home"
};

const char* nameOf (EditorPage page);

// What keeps the picture from showing the page; empty when it shows it.
juce::String differenceFrom (EditorPage page, const juce::Image& image);

inline bool shows (EditorPage page, const juce::Image& image) { return differenceFrom (page, image).isEmpty(); }
} // namespace quell::host
