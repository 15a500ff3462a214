/*
 * Checks EditorLayout, which turns a scale and a page number into the window size and a pixel box
 * for each child of the editor. The expected values are the base bounds at scale 0 and truncated
 * scaled values elsewhere. Children the layout does not place, and scales that cannot be drawn,
 * give an empty Box.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/GlobalSettings.h"
#include "editor/EditorLayout.h"
#include "WidgetTestSupport.h"

namespace
{
using Box = EditorLayout::Box;
using Row = EditorLayout::Row;

// The dual-mono page doubles the window height. The table below shows pages 30 and 2 keeping the
// single-row height, like the stereo page.
constexpr int stereoPage = 4;
constexpr int dualMonoPage = 80;

class EditorLayoutTest : public ::testing::Test
{
protected:
    EditorLayout At (float scale, int page = stereoPage) const { return EditorLayout (settings, scale, page); }

    const GlobalSettings settings;
};

TEST_F (EditorLayoutTest, WindowSizeFollowsScaleAndPage)
{
    struct Case
    {
        float scale;
        int page;
        juce::Point<int> size;
    };
    // 438' is truncated on its own: 481 at the default scale, not 2 x 240.
    const Case cases[] = {
        { 0.1f, stereoPage, { 880, 240 } },   { 0.1f, dualMonoPage, { 880, 481 } },
        { 0.1f, 30, { 880, 240 } },           { 0.1f, 2, { 880, 240 } },
        { 0.0f, stereoPage, { 800, 219 } },   { 0.0f, dualMonoPage, { 800, 438 } },
        { 5.0f, stereoPage, { 4800, 1314 } }, { 5.0f, dualMonoPage, { 4800, 2628 } },
    };

    // The expectations follow 800 × (1 + scale) for the width, 800 × 1.1 = 880. At 0.1, 219 × 1.1
    // = 240.9 truncates to 240 and 438 × 1.1 = 481.8 truncates to 481. At 5, 219 × 6 = 1314.
    for (const auto& c : cases)
        EXPECT_EQ (At (c.scale, c.page).WindowSize(), c.size) << "scale " << c.scale << ", page " << c.page;
}

TEST_F (EditorLayoutTest, OnlyTwentyExactlyLeavesTheLayoutAlone)
{
    // Only exactly 20 leaves the layout alone: neither neighbouring float does, nor a far larger
    // value.
    EXPECT_TRUE (EditorLayout::LeavesLayoutAlone (20.0f));
    EXPECT_FALSE (EditorLayout::LeavesLayoutAlone (std::nextafter (20.0f, 21.0f)));
    EXPECT_FALSE (EditorLayout::LeavesLayoutAlone (std::nextafter (20.0f, 19.0f)));
    EXPECT_FALSE (EditorLayout::LeavesLayoutAlone (1000.0f));
}

TEST_F (EditorLayoutTest, AtTheDefaultScaleChildrenLandOnTheirTruncatedPixels)
{
    const auto layout = At (0.1f);

    EXPECT_EQ (layout.Knob (0), Box (106, 44, 66, 66));
    EXPECT_EQ (layout.Knob (19), Box (578, 266, 66, 66));
    // Knob 17, and marker 8 below, must come back as an empty Box.
    EXPECT_EQ (layout.Knob (17), Box());
    EXPECT_EQ (layout.OverlayFrame (Row::bottom), Box (0, 240, 880, 240));
    EXPECT_EQ (layout.MeterFace (Row::top), Box (355, 30, 169, 97));
    // The needle (3 wide at x 435) and its top shadow (1 wide at x 432) share top and height. The
    // bottom shadow is 3 wide.
    EXPECT_EQ (layout.Needle (Row::top), Box (435, 44, 3, 88));
    EXPECT_EQ (layout.NeedleShadow (Row::top), Box (432, 44, 1, 88));
    EXPECT_EQ (layout.NeedleShadow (Row::bottom), Box (432, 284, 3, 88));
    EXPECT_EQ (layout.OutLed (Row::top), Box (500, 114, 17, 11));
    EXPECT_EQ (layout.OutLed (Row::bottom), Box (500, 355, 17, 25));
    EXPECT_EQ (layout.Marker (8), Box());
    EXPECT_EQ (layout.Marker (0), Box (154, 110, 8, 8));
    EXPECT_EQ (layout.IpField (3), Box (506, 209, 55, 22));
}

TEST_F (EditorLayoutTest, AtScaleZeroEveryChildHasItsBaseBounds)
{
    const auto layout = At (0.0f);

    // Knob indices the layout does not place are skipped. Every other knob must equal
    // GlobalSettings' base bounds exactly at scale 0.
    for (int i = 0; i <= 19; ++i)
    {
        if (! EditorLayout::PlacesKnob (i))
            continue;
        EXPECT_EQ (layout.Knob (i), Box (settings.GetKnobX (i), settings.GetKnobY (i), settings.GetKnobWidth (i),
                                         settings.GetKnobHeight (i)))
            << "knob " << i;
    }

    EXPECT_EQ (layout.LoadAnimation(), Box (325, 10, 150, 150));
    EXPECT_EQ (layout.StatusLabel (2), Box (240, 140, 350, 50));
    EXPECT_EQ (layout.IpField (0), Box (280, 190, 50, 20));
    EXPECT_EQ (layout.NeedleShadow (Row::top).getWidth(), 1);
    EXPECT_EQ (layout.ImageButton (Row::bottom), Box (301, 376, 60, 60));
    EXPECT_EQ (layout.OutLed (Row::bottom), Box (455, 323, 16, 23));
    EXPECT_EQ (layout.CornerButton(), Box (743, 7, 50, 15));
    EXPECT_EQ (layout.OkButton(), Box (525, 190, 50, 20));
    EXPECT_FLOAT_EQ (layout.IpFieldFontHeight(), 14.0f);
    EXPECT_FLOAT_EQ (layout.DisplayLabelFontHeight(), 6.0f);
}

TEST_F (EditorLayoutTest, AddressLabelsUseTheirOwnSlopesAndOffsets)
{
    const int octetX[] = { 347, 374, 400, 428 };
    const int macX[] = { 341, 362, 382, 402, 422, 442 };
    const auto base = At (0.0f);

    for (int i = 0; i < EditorLayout::addressLabelCount; ++i)
    {
        EXPECT_EQ (base.AddressOctetLabel (Row::top, i), Box (octetX[i], 27, 90, 40));
        EXPECT_EQ (base.AddressOctetLabel (Row::bottom, i), Box (octetX[i], 246, 90, 40));
    }
    for (int i = 0; i < EditorLayout::macLabelCount; ++i)
    {
        EXPECT_EQ (base.MacPairLabel (Row::top, i), Box (macX[i], 84, 40, 30));
        EXPECT_EQ (base.MacPairLabel (Row::bottom, i), Box (macX[i], 303, 40, 30));
    }

    // At scale 1 the slope and the offset differ: 351 + 347, not 2 x 347.
    EXPECT_EQ (At (1.0f).AddressOctetLabel (Row::top, 0).getX(), 698);
    // The last MAC label and the meter face have their own offsets too. Index 4 lies past the four
    // octet labels and gives an empty Box.
    EXPECT_EQ (At (1.0f).MacPairLabel (Row::top, 5).getX(), 886);
    EXPECT_EQ (At (1.0f).MeterFace (Row::top).getX(), 645);
    EXPECT_EQ (At (0.1f).AddressOctetLabel (Row::top, 4), Box());
}

TEST_F (EditorLayoutTest, TheLargestScaleStaysInProportion)
{
    const auto layout = At (5.0f, dualMonoPage);

    EXPECT_EQ (layout.Knob (0), Box (582, 240, 360, 360));
    EXPECT_EQ (layout.OverlayFrame (Row::bottom), Box (0, 1314, 4800, 1314));
    // The font height scales like the boxes: 14 at scale 0 times 6 gives 84.
    EXPECT_FLOAT_EQ (layout.IpFieldFontHeight(), 84.0f);
}

TEST_F (EditorLayoutTest, ScalesThatCannotBeDrawnGiveEmptyBoxesNotUndefinedValues)
{
    // Negative, NaN and infinite scales must give a zero window size and empty boxes.
    for (float scale : { -2.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        const auto layout = At (scale);
        EXPECT_EQ (layout.WindowSize(), juce::Point<int>()) << scale;
        EXPECT_EQ (layout.MeterFace (Row::top), Box()) << scale;
    }
}
} // namespace
