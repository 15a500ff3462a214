/*
 * Checks how a menu item draws a picture. In these tests it paints only the top-left 200 x 120
 * part, unscaled, inside a 10-pixel margin. It asks the menu for a size that frames that part, and
 * while hovered it fills its whole area behind the picture. MenuItem sizes the item from
 * getIdealSize before each test, and Enter and Exit set the hover state through the mouse
 * handlers.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/MenuImageComponent.h"
#include "WidgetTestSupport.h"

using namespace WidgetTestSupport;

namespace
{
const juce::Colour hoverColour (0x96133ba4);
const juce::Colour pictureColour (0xff20c040);
const juce::Colour outsideColour (0xff3050e0);

// The shown part (top-left 200 x 120) in one colour, the rest in another.
juce::Image MenuPicture()
{
    // Everything beyond the 200 x 120 part is a different colour, so a wrongly drawn region would
    // stand out.
    auto image = FilledImage (300, 200, outsideColour);
    image.clear ({ 0, 0, 200, 120 }, pictureColour);
    return image;
}

// An item laid out at the size it asks the menu for.
struct MenuItem
{
    MenuItem()
    {
        int width = 0, height = 0;
        item.getIdealSize (width, height);
        item.setSize (width, height);
    }

    void Enter() { item.mouseEnter (MouseEventFor (item)); }
    void Exit() { item.mouseExit (MouseEventFor (item)); }

    MenuImageComponent item;
};
} // namespace

TEST (WidgetMenuImage, DrawsTheTopLeftOfThePictureUnscaledWithAMargin)
{
    MenuItem menu;
    menu.item.SetImage (MenuPicture());

    const auto drawn = Render (menu.item);

    // Painted bounds of exactly 10, 10, 200, 120 mean the part was drawn one to one. With the
    // margin check below, the item must then be 220 x 140.
    EXPECT_EQ (PaintedBounds (drawn), juce::Rectangle<int> (10, 10, 200, 120));
    // The size the item asks for frames the picture with the same margin all round.
    EXPECT_EQ (menu.item.getLocalBounds().reduced (10), PaintedBounds (drawn));
    EXPECT_EQ (drawn.getPixelAt (10, 10), pictureColour);
    // (209, 129) is the picture's last pixel: 10 + 200 - 1 and 10 + 120 - 1.
    EXPECT_EQ (drawn.getPixelAt (209, 129), pictureColour);
}

TEST (WidgetMenuImage, HoverFillsTheWholeItemBehindThePicture)
{
    MenuItem menu;
    menu.item.SetImage (MenuPicture());
    menu.Enter();

    const auto drawn = Render (menu.item);

    // (0, 0) and (219, 139) are the corners of the 220 x 140 item, inside the margin, so the fill
    // covers the margin too.
    EXPECT_TRUE (Near (drawn.getPixelAt (0, 0), hoverColour));
    EXPECT_TRUE (Near (drawn.getPixelAt (219, 139), hoverColour));
    // The picture lies over the fill, so its centre keeps its own colour unblended.
    EXPECT_EQ (drawn.getPixelAt (100, 60), pictureColour);
}

TEST (WidgetMenuImage, NullPictureDrawsOnlyTheHoverFill)
{
    MenuItem menu;
    // With no picture and no hover, not a single pixel is painted.
    EXPECT_TRUE (IsBlank (Render (menu.item)));

    menu.Enter();
    const auto hovered = Render (menu.item);
    int notFilled = 0;
    for (int y = 0; y < hovered.getHeight(); ++y)
        for (int x = 0; x < hovered.getWidth(); ++x)
            if (! Near (hovered.getPixelAt (x, y), hoverColour))
                ++notFilled;
    EXPECT_EQ (notFilled, 0);

    menu.Exit();
    // Leaving clears the hover state, so the item is blank again.
    EXPECT_TRUE (IsBlank (Render (menu.item)));
}
