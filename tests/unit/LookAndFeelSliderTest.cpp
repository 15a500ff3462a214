/*
 * Tests LookAndFeelSlider, which draws a rotary knob as one frame of a vertical strip of square
 * frames. FrameIndex maps a value within a range to a frame, and drawRotarySlider draws the frame
 * for the slider's value. NumberedStrip gives each frame one solid colour whose red channel equals
 * its index, so ShownFrame can tell from the centre pixel which frame was drawn. The cases cover
 * truncation, clamping of out-of-range or non-finite input, unusable strips, and a Knob component
 * that uses this look and feel.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/Knob.h"
#include "editor/LookAndFeelSlider.h"
#include "WidgetTestSupport.h"

#include <limits>
#include <memory>

using namespace WidgetTestSupport;

namespace
{
// Each frame is 4 by 4 pixels. The strip is one frame wide and frames times frameSide high.
constexpr int frameSide = 4;

// A strip whose frame i is filled with red = i, so the drawn frame can be read
// back from any pixel of the output.
juce::Image NumberedStrip (int frames)
{
    // The image is not cleared, because the loop below fills every frame. Red holds one byte, so
    // this numbering works only up to 256 frames; the tests use at most 180.
    juce::Image strip (juce::Image::ARGB, frameSide, frameSide * frames, false);

    for (int i = 0; i < frames; ++i)
        strip.clear ({ 0, i * frameSide, frameSide, frameSide }, juce::Colour (static_cast<juce::uint8> (i), 200, 50));

    return strip;
}

// Draws the slider the way the framework does for a rotary slider without a text box.
juce::Image DrawKnob (LookAndFeelSlider& lookAndFeel, juce::Slider& slider, int size = 16)
{
    // The slider position and angles passed here are 0, 0 and 1. As a later test shows, the drawn
    // frame follows the slider's own value instead.
    return RenderWith (size, size,
                       [&] (juce::Graphics& g)
                       { lookAndFeel.drawRotarySlider (g, 0, 0, size, size, 0.0f, 0.0f, 1.0f, slider); });
}

int ShownFrame (const juce::Image& drawn)
{
    const auto centre = drawn.getPixelAt (drawn.getWidth() / 2, drawn.getHeight() / 2);
    // A transparent centre means nothing was drawn, so it returns -1 to keep that apart from frame
    // 0.
    return centre.getAlpha() == 0 ? -1 : centre.getRed();
}

std::unique_ptr<juce::Slider> SliderAt (double min, double max, double value, double step = 0.0)
{
    auto slider = std::make_unique<juce::Slider>();
    slider->setRange (min, max, step);
    // dontSendNotification sets the value without calling listeners. A non-zero step snaps the
    // value to that step.
    slider->setValue (value, juce::dontSendNotification);
    return slider;
}
} // namespace

TEST (LookAndFeelSlider, FrameIndexFollowsTheValueLinearlyAndTruncates)
{
    struct Case
    {
        float value, min, max;
        int frames, expected;
    };

    const Case cases[] = {
        { 0.0f, 0.0f, 1.0f, 180, 0 },   { 0.5f, 0.0f, 1.0f, 180, 89 }, // 89.5 truncated
        { 1.0f, 0.0f, 1.0f, 180, 179 }, { 0.5f, 0.0f, 1.0f, 150, 74 }, // the load animation
        { 0.25f, 0.0f, 1.0f, 180, 44 }, { 5.0f, 0.0f, 10.0f, 180, 89 },
        { 0.0f, -1.0f, 1.0f, 180, 89 }, // a range that does not start at zero
        { 0.3f, 0.0f, 1.0f, 1, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (LookAndFeelSlider::FrameIndex (c.value, c.min, c.max, c.frames), c.expected)
            << "value " << c.value << " in " << c.min << ".." << c.max << " with " << c.frames << " frames";
}

TEST (LookAndFeelSlider, ModeKnobShowsFrameNAtValueN)
{
    // Each n/11*11 must come out exactly n, since a result just below n would truncate to n - 1.
    for (int n = 0; n <= 11; ++n)
        EXPECT_EQ (LookAndFeelSlider::FrameIndex (static_cast<float> (n), 0.0f, 11.0f, 12), n);
}

TEST (LookAndFeelSlider, FrameIndexStaysInsideTheStripForAnyInput)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* what;
        float value, min, max;
        int frames, expected;
    };

    // Bad input clamps to frame 0 or to the last frame. In the reversed range 1..0, the value 0.25
    // gives (0.25-1)/(0-1) = 0.75, and 0.75 * 179 = 134.25, drawn as 134.
    const Case cases[] = {
        { "below the range", -0.5f, 0.0f, 1.0f, 180, 0 },
        { "above the range", 7.0f, 0.0f, 1.0f, 180, 179 },
        { "empty range", 0.5f, 0.5f, 0.5f, 180, 0 },
        { "empty range, other value", 3.0f, 1.0f, 1.0f, 12, 0 },
        { "value not a number", nan, 0.0f, 1.0f, 180, 0 },
        { "value infinite", infinity, 0.0f, 1.0f, 180, 0 },
        { "value minus infinite", -infinity, 0.0f, 1.0f, 180, 0 },
        { "range not a number", 0.5f, nan, 1.0f, 180, 0 },
        { "tiny range, value above", 1.0f, 0.0f, 1.0e-40f, 180, 179 },
        { "reversed range", 0.25f, 1.0f, 0.0f, 180, 134 },
        { "no frames", 0.5f, 0.0f, 1.0f, 0, 0 },
        { "negative frame count", 0.5f, 0.0f, 1.0f, -3, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (LookAndFeelSlider::FrameIndex (c.value, c.min, c.max, c.frames), c.expected) << c.what;
}

TEST (LookAndFeelSlider, DrawsTheFrameThatMatchesTheSliderValue)
{
    struct Case
    {
        int frames;
        double min, max, value;
        int expectedFrame;
    };

    const Case cases[] = {
        { 180, 0.0, 1.0, 0.0, 0 },  { 180, 0.0, 1.0, 0.5, 89 }, { 180, 0.0, 1.0, 1.0, 179 },
        { 150, 0.0, 1.0, 0.5, 74 }, { 12, 0.0, 11.0, 7.0, 7 },  { 12, 0.0, 11.0, 11.0, 11 },
    };

    for (const auto& c : cases)
    {
        // Both the constructor and SetImage get the frame count here. The blank-strip test shows
        // that SetImage's count is the one that decides.
        LookAndFeelSlider lookAndFeel (c.frames);
        lookAndFeel.SetImage (NumberedStrip (c.frames), c.frames);
        auto slider = SliderAt (c.min, c.max, c.value);

        EXPECT_EQ (ShownFrame (DrawKnob (lookAndFeel, *slider)), c.expectedFrame)
            << c.frames << " frames, value " << c.value;
    }
}

TEST (LookAndFeelSlider, ModeKnobDrawsEveryFrameOfItsStrip)
{
    LookAndFeelSlider lookAndFeel (12);
    lookAndFeel.SetImage (NumberedStrip (12), 12);

    for (int n = 0; n <= 11; ++n)
    {
        // A step of 1.0 keeps the mode knob on whole values.
        auto slider = SliderAt (0.0, 11.0, n, 1.0);
        EXPECT_EQ (ShownFrame (DrawKnob (lookAndFeel, *slider)), n);
    }
}

TEST (LookAndFeelSlider, FrameFillsTheAreaFromTheTopLeftCornerIgnoringTheGivenPosition)
{
    LookAndFeelSlider lookAndFeel (180);
    lookAndFeel.SetImage (NumberedStrip (180), 180);
    auto slider = SliderAt (0.0, 1.0, 1.0);

    // The area at (10,10), 20 pixels square, and the position and angles given here are not used
    // for placement. Only the width and height matter, and the frame comes from the slider value
    // 1.0, which is frame 179.
    const auto drawn = RenderWith (40, 40,
                                   [&] (juce::Graphics& g)
                                   { lookAndFeel.drawRotarySlider (g, 10, 10, 20, 20, 0.3f, 1.0f, 5.0f, *slider); });

    EXPECT_EQ (PaintedBounds (drawn), juce::Rectangle<int> (0, 0, 20, 20));
    // A frame is one solid colour, so every pixel of the area shows the same frame.
    EXPECT_EQ (drawn.getPixelAt (0, 0).getRed(), 179);
    EXPECT_EQ (drawn.getPixelAt (19, 19).getRed(), 179);
}

TEST (LookAndFeelSlider, DrawsNothingWithoutAUsableStrip)
{
    struct Case
    {
        const char* what;
        juce::Image image;
        int frames;
    };

    // In "more frames than rows", a strip of two frames is only 8 rows high, fewer than the 100
    // frames it claims.
    const Case cases[] = {
        { "never given a strip", juce::Image(), -1 },
        { "strip failed to decode", juce::Image(), 180 },
        { "zero frames", NumberedStrip (12), 0 },
        { "negative frames", NumberedStrip (12), -2 },
        { "more frames than rows", NumberedStrip (2), 100 },
    };

    for (const auto& c : cases)
    {
        LookAndFeelSlider lookAndFeel (180);
        // A frame count of -1 marks the case where SetImage is never called.
        if (c.frames != -1)
            lookAndFeel.SetImage (c.image, c.frames);
        auto slider = SliderAt (0.0, 1.0, 0.5);

        EXPECT_TRUE (IsBlank (DrawKnob (lookAndFeel, *slider))) << c.what;
    }
}

TEST (LookAndFeelSlider, ReplacingTheStripWithANullImageStopsDrawing)
{
    LookAndFeelSlider lookAndFeel (180);
    lookAndFeel.SetImage (NumberedStrip (180), 180);
    auto slider = SliderAt (0.0, 1.0, 0.5);
    ASSERT_EQ (ShownFrame (DrawKnob (lookAndFeel, *slider)), 89);

    // The frame count stays valid, so the null image alone is what stops drawing.
    lookAndFeel.SetImage (juce::Image(), 180);

    EXPECT_TRUE (IsBlank (DrawKnob (lookAndFeel, *slider)));
}

TEST (LookAndFeelSlider, RangeThatIsEmptyInSinglePrecisionDrawsTheFirstFrame)
{
    LookAndFeelSlider lookAndFeel (180);
    lookAndFeel.SetImage (NumberedStrip (180), 180);
    // At the top of a range whose ends differ only in double precision: computed
    // in double this would be the last frame.
    auto slider = SliderAt (0.5, 0.5 + 1.0e-12, 0.5 + 1.0e-12);
    // This confirms that the slider kept the double value, so frame 0 comes from the range
    // collapsing to 0.5..0.5 in float, and an empty range gives frame 0.
    ASSERT_DOUBLE_EQ (slider->getValue(), 0.5 + 1.0e-12);

    EXPECT_EQ (ShownFrame (DrawKnob (lookAndFeel, *slider)), 0);
}

TEST (LookAndFeelSlider, KnobThatUsesItIsPaintedWithTheMatchingFrame)
{
    LookAndFeelSlider lookAndFeel (180);
    lookAndFeel.SetImage (NumberedStrip (180), 180);

    Knob knob (3);
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setRange (0.0, 1.0);
    knob.setValue (0.5, juce::dontSendNotification);
    knob.setBounds (0, 0, 30, 30);
    // With no text box, the rotary drawing gets the whole 30 by 30 component.
    knob.setLookAndFeel (&lookAndFeel);

    const auto drawn = Render (knob);
    // The image is already rendered, so detaching the look and feel here does not change what is
    // checked.
    knob.setLookAndFeel (nullptr);

    EXPECT_EQ (PaintedBounds (drawn), juce::Rectangle<int> (0, 0, 30, 30));
    EXPECT_EQ (ShownFrame (drawn), 89);
}
