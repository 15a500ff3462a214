/*
 * Checks the picture components ImageClippingLed, Modi, MeterImages and Rahmen, and the
 * ManuelOverWriteBtn marker. Most draw their whole picture from the top-left at a base size grown
 * by their scale, cut only by their own bounds. Each of the four pictures draws nothing when it
 * has no picture. Factories build each kind from an image and a scale, so one table drives the
 * drawing test, and ScaledLength's truncating rule gives the expected sizes. Rahmen instead fills
 * its bounds at any scale. One test hands pictures over from a second thread during paints.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
#include "editor/ImageClippingLed.h"
#include "editor/ManuelOverWriteBtn.h"
#include "editor/MeterImages.h"
#include "editor/Modi.h"
#include "editor/Rahmen.h"
#include "editor/Scale.h"
#include "WidgetTestSupport.h"

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <thread>

using namespace WidgetTestSupport;

namespace
{
const juce::Colour leftColour (0xff20c040);
const juce::Colour rightColour (0xff3050e0);

// Builds one picture component holding image at scale s (an empty image means
// the component is never given one).
using PictureFactory = std::function<std::unique_ptr<juce::Component> (const juce::Image&, float)>;

// The image goes to the constructor, so the LED always receives one, even when it is invalid.
std::unique_ptr<juce::Component> MakeLed (const juce::Image& image, float scale)
{
    auto led = std::make_unique<ImageClippingLed> (image);
    led->SetScale (scale);
    return led;
}

// An invalid image skips SetImage entirely, so the "never given one" cases test the state after
// construction, not SetImage with a null image.
template <typename Picture> std::unique_ptr<juce::Component> MakeWithSetter (const juce::Image& image, float scale)
{
    auto picture = std::make_unique<Picture>();
    if (image.isValid())
        picture->SetImage (image);
    picture->SetScale (scale);
    return picture;
}

std::unique_ptr<juce::Component> MakeModi (const juce::Image& image, float scale)
{
    return MakeWithSetter<Modi> (image, scale);
}

std::unique_ptr<juce::Component> MakeMeterImages (const juce::Image& image, float scale)
{
    return MakeWithSetter<MeterImages> (image, scale);
}
} // namespace

TEST (WidgetScale, ScaledLengthIsTruncatedSinglePrecisionKsPlusK)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();

    struct Case
    {
        float k, s;
        int expected;
    };

    // Each expected value is k * s + k in float, truncated. 16 * 0.1 + 16 = 17.6 gives 17, 154 *
    // 0.1 + 154 = 169.4 gives 169, and 8 * 0.1 + 8 = 8.8 gives 8. A negative result, NaN or
    // infinity gives 0, as for 16 * -2 + 16 = -16.
    const Case cases[] = {
        { 16.0f, 0.1f, 17 },   { 10.0f, 0.1f, 11 },  { 15.0f, 0.1f, 16 },    { 154.0f, 0.1f, 169 },
        { 89.0f, 0.1f, 97 },   { 8.0f, 0.1f, 8 },    { 150.0f, 0.1f, 165 },  { 154.0f, 0.0f, 154 },
        { 154.0f, 1.0f, 308 }, { 89.0f, 5.0f, 534 }, { 8.0f, 0.35f, 10 }, // 10.8
        { 16.0f, -2.0f, 0 },   { 16.0f, nan, 0 },    { 16.0f, infinity, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ScaledLength (c.k, c.s), c.expected) << "k " << c.k << ", s " << c.s;
}

TEST (WidgetPicture, DrawsTheWholePictureAtItsScaledBaseSizeFromTheTopLeftCorner)
{
    struct Case
    {
        const char* what;
        PictureFactory make;
        int imageWidth, imageHeight;
        float scale;
        int componentWidth, componentHeight;
        int expectedWidth, expectedHeight;
    };

    // The sizes come from a base size per kind, not from the image. The LED is 16 x 10 (at 0.1:
    // 17.6 and 11, giving 17 x 11), the mode name 154 x 15 (16.5 gives 16), and the face 154 x 89
    // (at 0.5: 231 and 133.5, giving 133).
    const Case cases[] = {
        { "clip LED", MakeLed, 72, 45, 0.1f, 300, 200, 17, 11 },
        { "clip LED at scale 1", MakeLed, 72, 45, 1.0f, 300, 200, 32, 20 },
        { "mode name", MakeModi, 800, 77, 0.1f, 300, 200, 169, 16 },
        { "mode name at scale 0", MakeModi, 800, 77, 0.0f, 300, 200, 154, 15 },
        { "meter face", MakeMeterImages, 800, 480, 0.1f, 300, 200, 169, 97 },
        { "address face at scale 0.5", MakeMeterImages, 800, 480, 0.5f, 300, 200, 231, 133 },
        { "meter face larger than its component", MakeMeterImages, 800, 480, 0.1f, 100, 50, 169, 97 },
        // The sad face sits in a square component but is squeezed to the face size.
        { "sad face", MakeMeterImages, 300, 300, 0.1f, 165, 165, 169, 97 },
    };

    for (const auto& c : cases)
    {
        auto picture = c.make (SplitImage (c.imageWidth, c.imageHeight, leftColour, rightColour), c.scale);
        picture->setBounds (0, 0, c.componentWidth, c.componentHeight);

        // The parent is larger than every component here, so only the component's own bounds limit
        // what appears.
        const auto drawn = RenderInParent (*picture, 320, 220);
        const int w = c.expectedWidth, h = c.expectedHeight;

        // The expected area is the scaled size cut by the component, so the 169 x 97 face in a 100
        // x 50 component paints 100 x 50.
        EXPECT_EQ (PaintedBounds (drawn), juce::Rectangle<int> (0, 0, w, h).getIntersection (picture->getLocalBounds()))
            << c.what;
        // Both halves visible where they belong: the picture was scaled, not cropped.
        EXPECT_TRUE (Near (drawn.getPixelAt (w / 4, h / 2), leftColour)) << c.what;
        // The right-half check is skipped when the picture is wider than its component, since that
        // half may then be clipped. For example, 169 * 3 / 4 = 126 lies beyond a width of 100.
        if (w <= c.componentWidth)
        {
            EXPECT_TRUE (Near (drawn.getPixelAt (w * 3 / 4, h / 2), rightColour)) << c.what;
        }
    }
}

TEST (WidgetPicture, FreshPictureStartsAtScaleZero)
{
    ImageClippingLed led (FilledImage (72, 45, leftColour));
    led.setBounds (0, 0, 100, 100);

    // With no SetScale call, 16 x 10 is ScaledLength of the LED's base size at scale 0.
    EXPECT_EQ (PaintedBounds (Render (led)), juce::Rectangle<int> (0, 0, 16, 10));
}

TEST (WidgetPicture, FrameFillsItsComponentWhateverTheScale)
{
    GlobalSettings settings;
    GlobalData data (settings);

    // The test expects the same 176 x 48 result at scales 0, 0.1 and 3, so the frame's drawn size
    // ignores its scale.
    for (const float scale : { 0.0f, 0.1f, 3.0f })
    {
        Rahmen frame (&data);
        frame.SetImage (SplitImage (1600, 437, leftColour, rightColour));
        frame.SetScale (scale);
        frame.setBounds (0, 0, 176, 48);

        const auto drawn = RenderInParent (frame, 300, 100);

        EXPECT_EQ (PaintedBounds (drawn), juce::Rectangle<int> (0, 0, 176, 48)) << "scale " << scale;
        // x = 40 and x = 130 lie either side of the middle (88), so both halves of the 1600 x 437
        // picture must have been scaled into the bounds.
        EXPECT_TRUE (Near (drawn.getPixelAt (40, 24), leftColour)) << "scale " << scale;
        EXPECT_TRUE (Near (drawn.getPixelAt (130, 24), rightColour)) << "scale " << scale;
    }
}

TEST (WidgetPicture, NullPictureDrawsNothing)
{
    GlobalSettings settings;
    GlobalData data (settings);

    struct Case
    {
        const char* what;
        std::function<std::unique_ptr<juce::Component>()> make;
    };

    // The "given a null one" cases set a real picture first, so SetImage with an empty image must
    // also clear a picture already held.
    const Case cases[] = {
        { "clip LED", [] { return MakeLed ({}, 0.1f); } },
        { "mode name never given one", [] { return MakeModi ({}, 0.1f); } },
        { "meter face never given one", [] { return MakeMeterImages ({}, 0.1f); } },
        { "frame never given one", [&] { return std::make_unique<Rahmen> (&data); } },
        { "mode name given a null one",
          []
          {
              auto modi = std::make_unique<Modi>();
              modi->SetImage (FilledImage (800, 77, leftColour));
              modi->SetImage ({});
              return std::unique_ptr<juce::Component> (std::move (modi));
          } },
        { "meter face given a null one",
          []
          {
              auto meter = std::make_unique<MeterImages>();
              meter->SetImage (FilledImage (800, 480, leftColour));
              meter->SetImage ({});
              return std::unique_ptr<juce::Component> (std::move (meter));
          } },
        { "frame given a null one",
          [&]
          {
              auto frame = std::make_unique<Rahmen> (&data);
              frame->SetImage (FilledImage (1600, 437, leftColour));
              frame->SetImage ({});
              return std::unique_ptr<juce::Component> (std::move (frame));
          } },
    };

    for (const auto& c : cases)
    {
        auto picture = c.make();
        picture->setBounds (0, 0, 200, 120);
        EXPECT_TRUE (IsBlank (Render (*picture))) << c.what;
    }
}

// The image loader hands pictures over from its own thread while the message
// thread paints; every paint must show one whole picture or the other. An
// unguarded hand-over rarely shows up in a plain build, but ThreadSanitizer
// reports it on every run of this test.
TEST (WidgetPicture, PictureHandedOverFromAnotherThreadWhilePainting)
{
    MeterImages meter;
    meter.SetScale (0.1f);
    // 169 x 97 is the face's size at scale 0.1, so the centre (84, 48) always falls inside the
    // drawn picture.
    meter.setBounds (0, 0, 169, 97);

    const auto first = FilledImage (800, 480, leftColour);
    const auto second = FilledImage (800, 480, rightColour);
    meter.SetImage (first);

    std::atomic<bool> done { false };
    std::thread loader (
        [&]
        {
            // juce::Image copies share pixel data; createCopy gives each SetImage pixel data that
            // no other Image refers to, alternating the two colours.
            for (int i = 0; ! done.load(); ++i)
                meter.SetImage (juce::Image (i % 2 == 0 ? second : first).createCopy());
        });

    int unexpected = 0;
    // Each of the 300 paints may overlap a hand-over. A centre pixel in neither colour means that
    // paint did not show one whole picture.
    for (int i = 0; i < 300; ++i)
    {
        const auto drawn = Render (meter);
        const auto centre = drawn.getPixelAt (84, 48);
        if (! Near (centre, leftColour) && ! Near (centre, rightColour))
            ++unexpected;
    }

    // The loader writes to meter, so it is stopped and joined before meter goes out of scope.
    done = true;
    loader.join();

    EXPECT_EQ (unexpected, 0);
}

TEST (WidgetOverwriteMarker, DrawsAFilledRedSquareOfTheScaledSide)
{
    struct Case
    {
        float scale;
        int side;
    };

    // The sides follow ScaledLength with a base of 8: 8 * 1.1 = 8.8 gives 8, 8 * 2 = 16, and 8 *
    // 1.5 = 12.
    for (const auto& c : { Case { 0.1f, 8 }, Case { 0.0f, 8 }, Case { 1.0f, 16 }, Case { 0.5f, 12 } })
    {
        ManuelOverWriteBtn marker (7);
        marker.SetScale (c.scale);
        marker.setBounds (0, 0, 30, 30);

        const auto drawn = Render (marker);

        EXPECT_EQ (PaintedBounds (drawn), juce::Rectangle<int> (0, 0, c.side, c.side)) << "scale " << c.scale;

        int notRed = 0;
        for (int y = 0; y < c.side; ++y)
            for (int x = 0; x < c.side; ++x)
                if (drawn.getPixelAt (x, y) != juce::Colour (0xffff0000))
                    ++notRed;

        // Every pixel of the square must be exactly opaque red, so it is filled to its edges with
        // no anti-aliased border.
        EXPECT_EQ (notRed, 0) << "scale " << c.scale;
    }
}
