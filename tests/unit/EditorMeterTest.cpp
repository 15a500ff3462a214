/*
 * Checks the meter drawing helpers. They turn a value into a needle angle, build the rotation that
 * turns the needle and its shadow about a pivot below their bounds, and choose the clip LED from
 * two bits of a status word.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <cmath>

#include "editor/EditorMeter.h"

namespace
{
using namespace EditorMeter;

TEST (EditorMeter, NeedleAngleRisesWithTheValueAndStopsAtItsFloor)
{
    struct Case
    {
        float value;
        float degrees;
    };
    // The angle rises 3.3 degrees per unit from 387 at 0. For example, -19.39 gives 387 - 63.987 =
    // 323.013, while -19.4 would give 322.98 and is held at the 323 floor.
    const Case cases[] = { { 0.0f, 387.0f },   { 10.0f, 420.0f },  { -19.39f, 323.013f },
                           { -19.4f, 323.0f }, { -20.0f, 323.0f }, { -1000.0f, 323.0f } };

    for (const auto& c : cases)
        EXPECT_NEAR (NeedleDegrees (c.value), c.degrees, 1.0e-3f) << c.value;

    // 57.2957… is the number of degrees per radian, so the radian form is the degree form divided
    // by it.
    EXPECT_FLOAT_EQ (NeedleRadians (0.0f), static_cast<float> (387.0 / 57.29577951308232));
}

TEST (EditorMeter, NeedleTurnsClockwiseAboutAPointBelowItsOwnBounds)
{
    // The needle and its shadow at the default scale: each turns about its own centre.
    const juce::Rectangle<int> needle (435, 44, 3, 88), shadow (432, 44, 1, 88);
    const float centreY = 132.0f + 17.0f * 0.1f + 17.0f;

    for (const auto& [bounds, centreX] : { std::pair { needle, 436.5f }, std::pair { shadow, 432.5f } })
    {
        const auto turn = NeedleTransform (0.0f, bounds, 0.1f);

        float x = centreX, y = centreY;
        turn.transformPoint (x, y);
        EXPECT_NEAR (x, centreX, 1.0e-3f);
        EXPECT_NEAR (y, centreY, 1.0e-3f);

        // 387 degrees: the upright needle leans 27 degrees to the right.
        x = centreX;
        y = centreY - 100.0f;
        turn.transformPoint (x, y);
        EXPECT_NEAR (x - centreX, 100.0f * std::sin (27.0f * juce::MathConstants<float>::pi / 180.0f), 1.0e-2f);
        EXPECT_LT (y, centreY);
    }
}

TEST (EditorMeter, TwoClipBitsSelectAmberRedOrNeither)
{
    struct Case
    {
        int clip, shift;
        bool amber, red;
    };
    // The word is shifted right by shift and its low two bits are read: 01 is amber, 10 is red,
    // and 00 or 11 is neither. For example, 0b11110111 >> 2 ends in 01, giving amber. A negative
    // word or a negative shift must give neither.
    const Case cases[] = {
        { 0b00, 0, false, false },      { 0b01, 0, true, false },       { 0b10, 0, false, true },
        { 0b11, 0, false, false },      { 0b0100, 2, true, false },     { 0b01000000, 6, true, false },
        { 0b10000000, 6, false, true }, { 0b11110111, 2, true, false }, { -1, 4, false, false },
        { 0b0100, -1, false, false },
    };

    for (const auto& c : cases)
    {
        const auto leds = LedsFor (c.clip, c.shift);
        EXPECT_EQ (leds.amber, c.amber) << c.clip << " >> " << c.shift;
        EXPECT_EQ (leds.red, c.red) << c.clip << " >> " << c.shift;
    }
}
} // namespace
