/*
 * Checks the meter needle and its shadow. Both are 3 x 400 components whose bounds do not follow
 * SetScale. At scale zero the needle covers three quarters of column 1, while the shadow covers
 * column 0 fully and half of column 1, with no red in it. The last test renders both inside a
 * taller parent to show that their drawing stops at their 400-pixel bounds.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/MeterNadel.h"
#include "editor/MeterNadelSchatten.h"
#include "WidgetTestSupport.h"

using namespace WidgetTestSupport;

namespace
{
// Coverage is read as alpha, because anti-aliasing fills a partly covered pixel with a partly
// transparent colour.
int AlphaAt (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getAlpha(); }
} // namespace

TEST (WidgetNeedle, NeedleAndShadowAreThreeByFourHundredAtTheirPosition)
{
    MeterNadel needle (juce::Colour (0xff000000));
    MeterNadelSchatten shadow;

    EXPECT_EQ (needle.getBounds(), juce::Rectangle<int> (0, 0, 3, 400));
    EXPECT_EQ (shadow.getBounds(), juce::Rectangle<int> (0, 0, 3, 400));

    needle.setTopLeftPosition (40, 12);
    needle.SetScale (0.1f);
    // SetScale leaves the size at 3 x 400; only the position has moved.
    EXPECT_EQ (needle.getBounds(), juce::Rectangle<int> (40, 12, 3, 400));
}

TEST (WidgetNeedle, AtScaleZeroNeedleIsThreeQuartersWideAtXOne)
{
    const juce::Colour needleColour (0xffd01010);
    MeterNadel needle (needleColour);
    needle.SetScale (0.0f);

    const auto drawn = Render (needle);
    // Half of the 400-pixel height, away from the rounded ends.
    const int middle = 200;

    EXPECT_EQ (AlphaAt (drawn, 0, middle), 0);
    EXPECT_EQ (AlphaAt (drawn, 2, middle), 0);
    // Column 1 is covered to three quarters; anti-aliasing turns that into alpha.
    EXPECT_NEAR (AlphaAt (drawn, 1, middle), 0.75 * 255, 12);
    // withAlpha (1.0f) removes the coverage so only the hue is compared.
    EXPECT_TRUE (Near (drawn.getPixelAt (1, middle).withAlpha (1.0f), needleColour, 3));
    // The rounded top starts at y = 4.
    EXPECT_EQ (AlphaAt (drawn, 1, 2), 0);
}

TEST (WidgetNeedle, AtScaleZeroShadowIsOneAndAHalfWideAtXZero)
{
    MeterNadelSchatten shadow;
    shadow.SetScale (0.0f);

    const auto drawn = Render (shadow);
    const int middle = 200;

    EXPECT_NEAR (AlphaAt (drawn, 0, middle), 0x49, 2);
    // Column 1 gets about half the alpha of column 0, so the shape ends half way through it: one
    // and a half columns wide.
    EXPECT_NEAR (AlphaAt (drawn, 1, middle), 0x49 / 2, 3);
    EXPECT_EQ (AlphaAt (drawn, 2, middle), 0);
    EXPECT_EQ (drawn.getPixelAt (0, middle).getRed(), 0);
}

TEST (WidgetNeedle, ShapeTallerThanTheBoundsIsClippedToTheComponent)
{
    juce::Component meter;
    // At 600 high the parent is taller than its 400-pixel children, so any drawing outside their
    // bounds would show below y = 400.
    meter.setBounds (0, 0, 20, 600);

    MeterNadel needle (juce::Colour (0xff000000));
    MeterNadelSchatten shadow;
    needle.SetScale (0.1f);
    shadow.SetScale (0.1f);
    needle.setTopLeftPosition (5, 0);
    shadow.setTopLeftPosition (12, 0);
    meter.addAndMakeVisible (needle);
    meter.addAndMakeVisible (shadow);

    const auto drawn = Render (meter);

    // A bottom of 400 means no row at y 400 or below was painted.
    EXPECT_EQ (PaintedBounds (drawn).getBottom(), 400);
    // Column 6 is the needle's column 1 (5 + 1) and column 12 is the shadow's column 0. Both still
    // paint in the last row, so the shapes reach the clip rather than ending short of it.
    EXPECT_GT (AlphaAt (drawn, 6, 399), 0);
    EXPECT_GT (AlphaAt (drawn, 12, 399), 0);
}
