/*
 * Decides whether a screenshot of the editor shows a given page by sampling fixed pixels and
 * counting dark pixels in fixed regions. differenceFrom checks the picture's size first and stops
 * there on a mismatch, then runs that page's checks through a Findings object, which keeps only
 * the first failed check as its message. An empty result means every check held. The coordinates
 * assume the default size, since a picture of any other size fails the size check.
 */
#include "EditorPageLooks.h"

namespace quell::host
{
namespace
{
// These rectangles are built from a width and height only, with the origin at 0,0, so they compare
// equal to the bounds of an image of that size.
const juce::Rectangle<int> singleRow (880, 240);
const juce::Rectangle<int> twoRows (880, 481);
// Row 2 of dual mono starts at int(219 * 1.1).
constexpr int rowOffset = 240;

// Bare spots of the front panel in a row: dark grey brushed metal, never black.
const juce::Point<int> panelSpots[] = { { 5, 5 }, { 10, 120 }, { 200, 220 }, { 300, 200 }, { 870, 230 } };
const juce::Point<int> meterFace { 440, 60 };
// Spots of the white pages that no child covers.
const juce::Point<int> whiteSpots[] = { { 5, 5 }, { 870, 5 }, { 10, 120 }, { 700, 100 }, { 200, 220 }, { 870, 230 } };
// The spinner's tile and the sad face, and how many of their pixels are darker than 0.8
// at least (about 1500 and 700 when they show).
const juce::Rectangle<int> spinnerTile { 360, 14, 160, 160 };
// This threshold sits far below the typical count given above, while an all-white tile counts
// none, since white is well above 0.8 in brightness.
constexpr int spinnerDarkPixels = 300;
const juce::Rectangle<int> sadFace { 400, 15, 85, 85 };
constexpr int sadFaceDarkPixels = 200;
const juce::Point<int> okButtonFace { 582, 213 };
// The preset browser: its blue background, the folder column and the face of "Home".
const juce::Point<int> blueSpots[] = { { 10, 120 }, { 440, 60 }, { 440, 120 }, { 300, 200 } };
const juce::Point<int> folderColumn { 80, 100 };
const juce::Point<int> homeButtonFace { 830, 12 };

juce::String describe (juce::Point<int> spot, juce::Colour colour)
{
    // Gives the spot and its colour in hex without alpha, for failure messages.
    return "(" + spot.toString() + ") is #" + colour.toDisplayString (false);
}

// Collects the first thing that does not fit.
class Findings
{
public:
    explicit Findings (const juce::Image& picture) : image (picture) {}

    juce::Colour at (juce::Point<int> spot) const { return image.getPixelAt (spot.x, spot.y); }

    void require (bool holds, const juce::String& what)
    {
        // Once a failure is stored, later ones are ignored, so the message names the earliest
        // failed check in call order.
        if (! holds && first.isEmpty())
            first = what;
    }

    void requireSize (juce::Rectangle<int> size)
    {
        require (image.getBounds() == size,
                 "the window is " + juce::String (image.getWidth()) + "x" + juce::String (image.getHeight()));
    }

    void requireBrightness (juce::Point<int> spot, float low, float high, const char* what)
    {
        const auto colour = at (spot);
        const auto brightness = colour.getBrightness();
        require (brightness >= low && brightness <= high, juce::String (what) + ": " + describe (spot, colour));
    }

    int darkPixelsIn (juce::Rectangle<int> area) const
    {
        int count = 0;
        // Counts pixels darker than 0.8 over the half-open area; the 160 x 160 spinner tile, for
        // example, visits 25600 pixels.
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += image.getPixelAt (x, y).getBrightness() < 0.8f ? 1 : 0;
        return count;
    }

    void requireFrontPanelRow (int row)
    {
        // Moves every spot down by rowOffset for the given row, so for row 1 the meter face is
        // checked at 440, 300.
        const juce::Point<int> offset (0, row * rowOffset);
        const auto label = "row " + juce::String (row + 1);
        for (const auto spot : panelSpots)
            requireBrightness (spot + offset, 0.05f, 0.4f, (label + " panel").toRawUTF8());
        requireBrightness (meterFace + offset, 0.6f, 1.0f, (label + " meter face").toRawUTF8());
    }

    void requireWhitePage()
    {
        for (const auto spot : whiteSpots)
            requireBrightness (spot, 0.95f, 1.0f, "white background");
    }

    const juce::Image& image;
    juce::String first;
};
} // namespace

const char* nameOf (EditorPage page)
{
    switch (page)
    {
        case EditorPage::connecting:
            return "the connecting page";
        case EditorPage::addressEntry:
            return "the address entry";
        case EditorPage::stereo:
            return "the stereo front panel";
        case EditorPage::dualMono:
            return "the dual-mono front panel";
        case EditorPage::presets:
            return "the preset browser";
    }
    // Reached only for a value that is none of the enumerators.
    return "?";
}

juce::String differenceFrom (EditorPage page, const juce::Image& image)
{
    if (! image.isValid())
        return "no picture";

    Findings findings (image);
    findings.requireSize (page == EditorPage::dualMono ? twoRows : singleRow);
    // Returns early on a wrong size, because the fixed coordinates could fall outside a smaller
    // picture.
    if (findings.first.isNotEmpty())
        return findings.first;

    switch (page)
    {
        case EditorPage::connecting:
        {
            findings.requireWhitePage();
            const auto dark = findings.darkPixelsIn (spinnerTile);
            findings.require (dark >= spinnerDarkPixels, "no spinner: " + juce::String (dark) + " dark pixels");
            // The sad face lies where the spinner turns: "Ok" tells the address entry apart.
            findings.requireBrightness (okButtonFace, 0.95f, 1.0f, "white where \"Ok\" would be");
            break;
        }
        case EditorPage::addressEntry:
        {
            findings.requireWhitePage();
            const auto dark = findings.darkPixelsIn (sadFace);
            findings.require (dark >= sadFaceDarkPixels, "no sad face: " + juce::String (dark) + " dark pixels");
            // The dark "Ok" face, at brightness 0.2 or less, tells this page from the connecting
            // page, which must be white at the same spot.
            findings.requireBrightness (okButtonFace, 0.0f, 0.2f, "\"Ok\"");
            break;
        }
        case EditorPage::stereo:
            findings.requireFrontPanelRow (0);
            break;
        case EditorPage::dualMono:
            findings.requireFrontPanelRow (0);
            findings.requireFrontPanelRow (1);
            break;
        case EditorPage::presets:
        {
            for (const auto spot : blueSpots)
            {
                const auto colour = findings.at (spot);
                // Blue must exceed red by more than 30 out of 255, and the colour must be bright
                // enough; for example, (40, 60, 120) passes, while grey (80, 80, 80) fails.
                findings.require (colour.getBlue() > colour.getRed() + 30 && colour.getBrightness() > 0.2f,
                                  "blue background: " + describe (spot, colour));
            }
            const auto column = findings.at (folderColumn);
            // For example, (30, 30, 40) passes, while a background blue such as (40, 60, 120)
            // fails both conditions.
            findings.require (column.getBlue() < column.getRed() + 25 && column.getBrightness() < 0.3f,
                              "folder column: " + describe (folderColumn, column));
            findings.requireBrightness (homeButtonFace, 0.0f, 0.15f, "\"Home\"");
            break;
        }
    }
    // Empty when every check for the page held.
    return findings.first;
}
} // namespace quell::host
