#pragma once

#include <JuceHeader.h>

#include <array>
#include <atomic>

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

// The LED states last applied, one set for the whole process: four for the stereo page,
// eight for dual mono, all lit at first. An LED is shown or hidden only when its state
// changes.
struct KeptLedStates
{
    std::array<std::atomic<bool>, 4> stereo { true, true, true, true };
    std::array<std::atomic<bool>, 8> dualMono { true, true, true, true, true, true, true, true };
};
KeptLedStates& KeptLeds() noexcept;
void ResetKeptLedsForTests() noexcept;
} // namespace EditorMeter
