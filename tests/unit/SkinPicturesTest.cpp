/*
 * Holds every compiled-in skin picture to a fixed inventory of names, pixel sizes, encodings and
 * film-strip frame counts. Find gives a picture's raw bytes, which are checked against the PNG
 * header fields or the JPEG marker sequence. Decode gives the image, whose sizes, alpha, lamp
 * colours, brightness spread and knob pointer positions are sampled at chosen points. The helpers
 * in the unnamed namespace do the byte reading and the coarse colour sampling that these checks
 * share.
 */
#include <BinaryData.h>
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "editor/SkinPictures.h"

// The editor relies on the compiled-in skin for exact sizes, frame counts and alpha; these
// tests hold the whole inventory to that.
namespace
{
// The encoding each picture must have: palette4 is a 4-bit palette PNG, palette an 8-bit one.
enum class Format
{
    palette,
    palette4,
    rgba,
    jpeg
};

struct Picture
{
    std::string name;
    int width, height;
    Format format;
    int frames = 0; // film strips: square frames stacked top to bottom
};

// 14 fixed pictures plus 21 meter faces, 21 meter previews and 11 mode names give 67 entries. The
// film strips are 250 by 45000 for 180 knob frames, 250 by 3000 for 12, and 300 by 45000 for 150
// load frames.
std::vector<Picture> Inventory()
{
    std::vector<Picture> pictures = {
        { "FrontPanel_png", 1600, 437, Format::palette },
        { "OverlayFrame_png", 1600, 438, Format::palette },
        { "AddressFace_png", 800, 480, Format::palette },
        { "KnobStrip_png", 250, 45000, Format::palette, 180 },
        { "ModeKnobStrip_png", 250, 3000, Format::palette, 12 },
        { "LoadAnimation_png", 300, 45000, Format::palette4, 150 },
        { "LedInAmber_png", 72, 45, Format::palette },
        { "LedInRed_png", 72, 45, Format::palette },
        { "LedOutAmber_png", 72, 45, Format::palette },
        { "LedOutRed_png", 72, 45, Format::palette },
        { "SadFace_png", 300, 300, Format::palette },
        { "Logo_png", 230, 80, Format::rgba },
        { "PresetBackground_jpg", 2560, 1600, Format::jpeg },
        { "FolderIcon_png", 1600, 1600, Format::rgba },
    };
    for (int n = 1; n <= 21; ++n)
    {
        // Pads to two digits, so 1 gives "01" and the name "MeterFace01_png".
        const auto number = juce::String (n).paddedLeft ('0', 2).toStdString();
        pictures.push_back ({ "MeterFace" + number + "_png", 800, 480, Format::palette });
        pictures.push_back ({ "MeterPreview" + number + "_png", 200, 120, Format::palette });
    }
    for (int n = 1; n <= 11; ++n)
        pictures.push_back (
            { "ModeName" + juce::String (n).paddedLeft ('0', 2).toStdString() + "_png", 800, 77, Format::palette });
    return pictures;
}

using SkinPictures::Decode;
using SkinPictures::Find;
using SkinPictures::Resource;

// Bit depth and colour type from the PNG header (8, 3 is an 8-bit palette; 8, 6 is RGBA).
std::pair<int, int> PngDepthAndColourType (const Resource& resource)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (resource.data);
    // In a PNG the 8-byte signature, the 4-byte chunk length, the 4-byte IHDR type and the 4-byte
    // width and height come first, which puts the bit depth at offset 24 and the colour type at
    // 25.
    return { bytes[24], bytes[25] };
}

// The JPEG markers before the image data (start of scan).
std::vector<int> JpegHeaderMarkers (const Resource& resource)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (resource.data);
    std::vector<int> markers;
    // Starts at 2 to skip the start-of-image marker, and stops at the first byte that is not a
    // marker start or once fewer than 4 bytes remain.
    for (int i = 2; i + 4 <= resource.size && bytes[i] == 0xff;)
    {
        markers.push_back (bytes[i + 1]);
        if (bytes[i + 1] == 0xda)
            break;
        // A segment's big-endian length counts its own two length bytes but not the marker, so the
        // next marker lies 2 + length further on.
        i += 2 + (bytes[i + 2] << 8 | bytes[i + 3]);
    }
    return markers;
}

bool Has (const std::vector<int>& markers, int marker)
{
    return std::find (markers.begin(), markers.end(), marker) != markers.end();
}

// The mean colour over a grid of at most 40 x 40 sample points of the area.
juce::Colour MeanColour (const juce::Image& image, juce::Rectangle<int> area)
{
    // Steps are chosen so that about 40 samples fall along each side. A 32 by 17 lens gives steps
    // of 1 and samples all 544 pixels, while an 800 by 480 face gives steps of 20 and 12 for 40 by
    // 40 samples.
    const int stepX = std::max (1, area.getWidth() / 40), stepY = std::max (1, area.getHeight() / 40);
    double r = 0, g = 0, b = 0, count = 0;
    for (int y = area.getY(); y < area.getBottom(); y += stepY)
        for (int x = area.getX(); x < area.getRight(); x += stepX)
        {
            const auto pixel = image.getPixelAt (x, y);
            r += pixel.getRed();
            g += pixel.getGreen();
            b += pixel.getBlue();
            ++count;
        }
    return juce::Colour ((juce::uint8) (r / count), (juce::uint8) (g / count), (juce::uint8) (b / count));
}

// The spread of brightness over a grid of sample points: a flat picture has none.
float BrightnessRange (const juce::Image& image)
{
    float lowest = 1.0f, highest = 0.0f;
    // Starts with lowest at 1 and highest at 0, so a picture of one colour returns 0. An 800 by
    // 480 picture is sampled every 13 pixels across and every 8 down.
    for (int y = 0; y < image.getHeight(); y += std::max (1, image.getHeight() / 60))
        for (int x = 0; x < image.getWidth(); x += std::max (1, image.getWidth() / 60))
        {
            const auto brightness = image.getPixelAt (x, y).getPerceivedBrightness();
            lowest = std::min (lowest, brightness);
            highest = std::max (highest, brightness);
        }
    return highest - lowest;
}
} // namespace

TEST (SkinPictures, EveryPictureDecodesAtItsSizeAndFormat)
{
    for (const auto& picture : Inventory())
    {
        SCOPED_TRACE (picture.name);
        const auto resource = Find (picture.name);
        ASSERT_NE (resource.data, nullptr);
        const auto image = Decode (picture.name);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), picture.width);
        EXPECT_EQ (image.getHeight(), picture.height);

        // Marker 0xc0 starts a baseline frame, 0xc2 a progressive one and 0xe1 an APP1 block, and
        // 0xda is the start of scan.
        if (picture.format == Format::jpeg)
        {
            // Baseline (not progressive) and without an EXIF block.
            const auto markers = JpegHeaderMarkers (resource);
            EXPECT_TRUE (Has (markers, 0xda));
            EXPECT_TRUE (Has (markers, 0xc0));
            EXPECT_FALSE (Has (markers, 0xc2));
            EXPECT_FALSE (Has (markers, 0xe1));
            continue;
        }
        // A JPEG never reaches here. RGBA must be 8-bit colour type 6, palette4 4-bit type 3, and
        // palette 8-bit type 3.
        const auto expected = picture.format == Format::rgba       ? std::make_pair (8, 6)
                              : picture.format == Format::palette4 ? std::make_pair (4, 3)
                                                                   : std::make_pair (8, 3);
        EXPECT_EQ (PngDepthAndColourType (resource), expected);
    }
}

TEST (SkinPictures, FilmStripsHoldTheirFrameCounts)
{
    for (const auto& picture : Inventory())
    {
        if (picture.frames == 0)
            continue;
        SCOPED_TRACE (picture.name);
        const auto image = Decode (picture.name);
        ASSERT_TRUE (image.isValid());
        // Frames are square and as wide as the strip, so the height must be a whole multiple of
        // the width. For the knob strip, 45000 / 250 gives 180 frames.
        EXPECT_EQ (image.getHeight() % image.getWidth(), 0);
        EXPECT_EQ (image.getHeight() / image.getWidth(), picture.frames);
    }
}

TEST (SkinPictures, KnobFramesAreRoundKnobsOnAClearGround)
{
    for (const std::string name : { "KnobStrip_png", "ModeKnobStrip_png" })
    {
        SCOPED_TRACE (name);
        const auto strip = Decode (name);
        ASSERT_TRUE (strip.isValid());
        const int size = strip.getWidth();
        // Only the first and the last frame are checked. In each, the corner points 2 pixels in
        // are clear and the centre is opaque.
        for (const int frame : { 0, strip.getHeight() / size - 1 })
        {
            const int top = frame * size;
            EXPECT_EQ (strip.getPixelAt (2, top + 2).getAlpha(), 0);
            EXPECT_EQ (strip.getPixelAt (size - 3, top + size - 3).getAlpha(), 0);
            EXPECT_EQ (strip.getPixelAt (size / 2, top + size / 2).getAlpha(), 255);
        }
        // The light pointer stands at -150 degrees (lower left) in the first frame and at
        // +150 degrees (lower right) in the last; sampled 12/60 of a frame from the centre.
        const auto pointer = [&] (int frame, float side)
        {
            // The offsets 0.1 and 0.1732 are 0.2 times sin 30 and cos 30 degrees, a radius of
            // 12/60 of the frame below the centre. For a 250-pixel frame this samples x 100 or 150
            // at y 168 within the frame.
            const auto x = (int)(size * (0.5f + side * 0.1f));
            const auto y = frame * size + (int)(size * (0.5f + 0.1732f));
            return strip.getPixelAt (x, y).getPerceivedBrightness();
        };
        const int last = strip.getHeight() / size - 1;
        EXPECT_GT (pointer (0, -1.0f), 0.75f);
        EXPECT_LT (pointer (0, 1.0f), 0.5f);
        EXPECT_GT (pointer (last, 1.0f), 0.75f);
        EXPECT_LT (pointer (last, -1.0f), 0.5f);
    }
}

TEST (SkinPictures, TransparentPicturesKeepTheirAlpha)
{
    // The bezel is solid round the meter window (x 316 to 325 of the 800-wide canvas)
    // and lets the meter face show through inside it.
    const auto frame = Decode ("OverlayFrame_png");
    ASSERT_TRUE (frame.isValid());
    EXPECT_TRUE (frame.hasAlphaChannel());
    // The overlay is 1600 wide, so points on the 800-wide canvas are doubled: x 320 becomes 640 on
    // the bezel, and x 420 becomes 840 inside the window.
    EXPECT_EQ (frame.getPixelAt (2 * 320, 2 * 70).getAlpha(), 255);
    EXPECT_LT (frame.getPixelAt (2 * 420, 2 * 70).getAlpha(), 64);
    EXPECT_EQ (frame.getPixelAt (10, 10).getAlpha(), 0);

    for (const std::string name : { "Logo_png", "FolderIcon_png" })
    {
        SCOPED_TRACE (name);
        const auto image = Decode (name);
        ASSERT_TRUE (image.isValid());
        EXPECT_TRUE (image.hasAlphaChannel());
        // The bottom-left pixel must be clear and the centre opaque.
        EXPECT_EQ (image.getPixelAt (0, image.getHeight() - 1).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2).getAlpha(), 255);
    }
}

TEST (SkinPictures, ClipLampsReadAsAmberAndRed)
{
    for (const std::string lamp : { "LedIn", "LedOut" })
    {
        const auto amber = Decode (lamp + "Amber_png");
        const auto red = Decode (lamp + "Red_png");
        ASSERT_TRUE (amber.isValid() && red.isValid());
        // The lamps are shown 16 x 10; what counts is the colour of the lit lens.
        const juce::Rectangle<int> lens (20, 14, 32, 17);
        const auto a = MeanColour (amber, lens);
        const auto r = MeanColour (red, lens);
        SCOPED_TRACE (lamp + " amber " + a.toDisplayString (false).toStdString() + ", red " +
                      r.toDisplayString (false).toStdString());
        // Amber needs strong red, with green between half and nine tenths of red and blue below
        // half of red.
        EXPECT_GT (a.getRed(), 200);
        EXPECT_GT (a.getGreen(), a.getRed() * 0.5);
        EXPECT_LT (a.getGreen(), a.getRed() * 0.9);
        EXPECT_LT (a.getBlue(), a.getRed() * 0.5);
        EXPECT_GT (r.getRed(), 180);
        EXPECT_LT (r.getGreen(), r.getRed() * 0.5);
        EXPECT_LT (r.getBlue(), r.getRed() * 0.5);
        // Hue runs from 0 to 1. Amber must lie within 0.05 of 0.10, about 36 degrees.
        EXPECT_NEAR (a.getHue(), 0.10f, 0.05f);
        // Red may lie just above 0 or just below 1, because hue wraps round at 1, so the distance
        // to the nearer end is what is checked.
        EXPECT_LT (std::min (r.getHue(), 1.0f - r.getHue()), 0.04f);
    }
}

TEST (SkinPictures, FacesAndPanelsAreDrawnNotFlat)
{
    for (const auto& picture : Inventory())
    {
        // rfind with a start of 0 tests for the prefix, so film strips and all four lamp pictures
        // are left out.
        if (picture.frames != 0 || picture.name.rfind ("Led", 0) == 0)
            continue;
        SCOPED_TRACE (picture.name);
        const auto image = Decode (picture.name);
        ASSERT_TRUE (image.isValid());
        // The preset background only has to reach a spread of 0.05 in brightness, while every
        // other picture needs 0.3.
        EXPECT_GT (BrightnessRange (image), picture.name == "PresetBackground_jpg" ? 0.05f : 0.3f);
    }
}

TEST (SkinPictures, MeterFacesDifferFromEachOther)
{
    std::vector<juce::Colour> grounds;
    for (int n = 1; n <= 21; ++n)
    {
        const auto face = Decode ("MeterFace" + juce::String (n).paddedLeft ('0', 2).toStdString() + "_png");
        ASSERT_TRUE (face.isValid());
        grounds.push_back (MeanColour (face, face.getBounds()));
    }
    // 21 faces give 210 pairs. The indices are printed from 1 so that they match the numbers in
    // the picture names.
    for (size_t i = 0; i < grounds.size(); ++i)
        for (size_t j = i + 1; j < grounds.size(); ++j)
            EXPECT_NE (grounds[i], grounds[j]) << "faces " << i + 1 << " and " << j + 1;
}
