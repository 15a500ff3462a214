/*
 * Turns device values into meter motion. A value becomes a clamped angle in degrees, then radians,
 * then a rotation about a pivot below the needle's box. Two bits of the clip value select one of
 * the LEDs in a pair. ClipLedMemory keeps the last state set for each LED, so the caller changes
 * only the LEDs that differ.
 */
#include "editor/EditorMeter.h"

namespace EditorMeter
{
float NeedleDegrees (float value) noexcept
{
    // Computed in double, then narrowed. Value 0 gives 387; value -20 gives 387 - 66 = 321, which
    // is raised to 323.
    const auto degrees = static_cast<float> (387.0 + 3.3 * static_cast<double> (value));
    return degrees < 323.0f ? 323.0f : degrees;
}

float NeedleRadians (float value) noexcept
{
    return static_cast<float> (static_cast<double> (NeedleDegrees (value)) / 57.29577951308232);
}

juce::AffineTransform NeedleTransform (float value, juce::Rectangle<int> bounds, float scale) noexcept
{
    const float centreX = static_cast<float> (bounds.getX()) + static_cast<float> (bounds.getWidth()) * 0.5f;
    // The pivot's offset, 17 * s + 17, is left as a float and not truncated.
    const float centreY = static_cast<float> (bounds.getBottom()) + 17.0f * scale + 17.0f;
    return juce::AffineTransform::rotation (NeedleRadians (value), centreX, centreY);
}

LedPair LedsFor (int clip, int shift) noexcept
{
    // A shift above 29 could read past the int's bits, so it lights neither LED.
    if (shift < 0 || shift > 29)
        return {};
    // For example, clip 0b0100 with shift 2 gives group 1, which lights amber.
    const int group = (clip >> shift) & 3;
    return { group == 1, group == 2 };
}

bool ClipLedMemory::Changes (int led, bool lit) noexcept
{
    if (led < 0 || led >= clipLedCount)
        return false;
    auto& state = states[static_cast<size_t> (led)];
    // An empty optional never equals a bool, so an unknown state always counts as a change.
    if (state == lit)
        return false;
    state = lit;
    return true;
}

void ClipLedMemory::Forget() noexcept { states.fill (std::nullopt); }
} // namespace EditorMeter
