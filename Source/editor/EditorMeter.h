#pragma once

#include <JuceHeader.h>

#include <array>
#include <optional>

// The meter's moving parts as plain functions of the device's values: the needle's angle
// and turn, and which clip LED of a pair lights.
namespace EditorMeter
{
// 387 + 3.3 v degrees, never below 323.
float NeedleDegrees (float value) noexcept;
float NeedleRadians (float value) noexcept;

// The turn of a needle (or its shadow) with the given bounds: about the point 17' below
// the middle of its bottom edge, clockwise on screen.
juce::AffineTransform NeedleTransform (float value, juce::Rectangle<int> bounds, float scale) noexcept;

// One LED pair: amber or red, read from the two bits of the clip value at `shift`.
// 1 lights the amber LED, 2 the red one, 0 and 3 neither.
struct LedPair
{
    bool amber = false;
    bool red = false;
};
LedPair LedsFor (int clip, int shift) noexcept;

// The shift of each LED pair's bits in the clip value.
struct LedShifts
{
    int inTop, outTop, inBottom, outBottom;
};
// The stereo page reads the row-1 pair from bits 2-3 and 6-7; dual mono reads row 1 from
// bits 0-1 and 4-5 and row 2 from 2-3 and 6-7.
constexpr LedShifts stereoShifts { 2, 6, -1, -1 };
constexpr LedShifts dualMonoShifts { 0, 4, 2, 6 };

// The clip LEDs of one window, numbered by pair (IN and OUT of row 1, then of row 2) and
// within a pair amber before red.
constexpr int clipLedCount = 8;
constexpr int ClipLedIndex (int pair, bool red) noexcept { return pair * 2 + (red ? 1 : 0); }

// What one window last did to each of its clip LEDs. An LED is shown or hidden only when
// its state changes. Each window keeps its own, per LED whichever page set it: a new window
// knows none of them, so its first tick sets every LED, and a switch between stereo and dual
// mono starts from what the LED really shows. Message thread only.
class ClipLedMemory
{
public:
    // True when the LED must be set: its state is unknown or differs. The state is noted.
    bool Changes (int led, bool lit) noexcept;
    // Something else hid the LEDs (a page without them): the next tick sets each one again.
    void Forget() noexcept;

private:
    std::array<std::optional<bool>, clipLedCount> states {};
};
} // namespace EditorMeter
