/*
 * Tests MyImageButton as a 60 by 60 widget showing one of two pictures. Mouse presses are sent
 * straight to mouseDown, and what is drawn is checked by rendering it and sampling one pixel. A
 * click flips the state between 1 and off, and reports the new state to GlobalData with a change
 * flag. SetState changes only the picture shown, and a disabled button or a disabled parent
 * ignores presses.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
#include "editor/MyImageButton.h"
#include "WidgetTestSupport.h"

using namespace WidgetTestSupport;

namespace
{
const juce::Colour onColour (0xff20c040);
const juce::Colour offColour (0xffc03020);
const juce::Colour outsideColour (0xff3050e0);

// A picture larger than the 236 x 236 the button shows, with the part it must
// not show in another colour.
juce::Image ButtonPicture (juce::Colour colour)
{
    // Only the top-left 236 by 236 part carries the given colour.
    auto image = FilledImage (472, 472, outsideColour);
    image.clear ({ 0, 0, 236, 236 }, colour);
    return image;
}

class WidgetImageButton : public testing::Test
{
protected:
    WidgetImageButton() { button.setBounds (0, 0, 60, 60); }

    void Click (juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier)
    {
        // Calls mouseDown directly with an event built for the button.
        button.mouseDown (MouseEventFor (button, modifiers));
    }

    // Samples near the far corner, where a picture drawn beyond its 236 by 236 part would show
    // outsideColour.
    juce::Colour Shown() { return Render (button).getPixelAt (55, 55); }

    GlobalSettings settings;
    GlobalData data { settings };
    MyImageButton button { ButtonPicture (onColour), ButtonPicture (offColour), &data };
};
} // namespace

TEST_F (WidgetImageButton, StartsOffAndShowsTheOffPicture)
{
    EXPECT_EQ (button.GetState(), 0);
    EXPECT_EQ (Shown(), offColour);
}

TEST_F (WidgetImageButton, ClicksToggleAndReportEveryStateThroughGlobalData)
{
    // Three clicks from off: each one flips the state, stores it in imageButtonState, raises
    // imageButtonChanged and swaps the picture.
    for (const int expected : { 1, 0, 1 })
    {
        Click();

        EXPECT_EQ (button.GetState(), expected);
        EXPECT_EQ (data.imageButtonState.load(), expected);
        EXPECT_TRUE (GlobalData::Take (data.imageButtonChanged));
        EXPECT_EQ (Shown(), expected == 1 ? onColour : offColour);
    }
}

TEST_F (WidgetImageButton, AnyMouseButtonToggles)
{
    for (const auto modifiers : { juce::ModifierKeys::leftButtonModifier, juce::ModifierKeys::rightButtonModifier,
                                  juce::ModifierKeys::middleButtonModifier })
    {
        const int before = button.GetState();
        Click (modifiers);
        EXPECT_EQ (button.GetState(), before == 1 ? 0 : 1) << "modifiers " << modifiers;
    }
}

TEST_F (WidgetImageButton, AnyStateOtherThanOneIsOffAndTheNextClickTurnsItOn)
{
    // A state of 2 or -1 shows the off picture like 0 does, and one click from any of them gives
    // 1.
    for (const int state : { 2, -1, 0 })
    {
        button.SetState (state);
        EXPECT_EQ (Shown(), offColour) << "state " << state;

        Click();
        EXPECT_EQ (button.GetState(), 1) << "state " << state;
        EXPECT_EQ (data.imageButtonState.load(), 1) << "state " << state;
    }
}

TEST_F (WidgetImageButton, SetStateDoesNotReportToGlobalData)
{
    button.SetState (1);

    EXPECT_EQ (Shown(), onColour);
    EXPECT_FALSE (GlobalData::Take (data.imageButtonChanged));
    // SetState leaves imageButtonState at its starting 0.
    EXPECT_EQ (data.imageButtonState.load(), 0);
}

TEST_F (WidgetImageButton, ClickOnADisabledButtonChangesNothing)
{
    juce::Component parent;
    parent.addAndMakeVisible (button);

    for (const bool disableParent : { false, true })
    {
        // Exactly one of the two is disabled.
        button.setEnabled (disableParent);
        parent.setEnabled (! disableParent);
        button.SetState (1);
        // 7 is not a state a click writes, so any report would show here.
        data.imageButtonState = 7;

        Click();

        EXPECT_EQ (button.GetState(), 1) << (disableParent ? "parent disabled" : "button disabled");
        EXPECT_EQ (data.imageButtonState.load(), 7);
        EXPECT_FALSE (GlobalData::Take (data.imageButtonChanged));
    }

    // Detaches the fixture's button from the local parent before that parent goes.
    parent.removeChildComponent (&button);
}

TEST_F (WidgetImageButton, NullPicturesDrawNothing)
{
    // Empty images for both pictures: the render stays blank in either state.
    MyImageButton empty ({}, {}, &data);
    empty.setBounds (0, 0, 60, 60);

    EXPECT_TRUE (IsBlank (Render (empty)));
    empty.SetState (1);
    EXPECT_TRUE (IsBlank (Render (empty)));
}
