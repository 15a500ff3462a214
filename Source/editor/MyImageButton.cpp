/*
 * Each click on an enabled button switches the state between 1 and 0, passes the new state to
 * GlobalData and repaints. SetState takes a value from outside and repaints, without telling
 * GlobalData.
 */
#include "editor/MyImageButton.h"

#include "core/GlobalData.h"

MyImageButton::MyImageButton (const juce::Image& on, const juce::Image& off, GlobalData* data)
    : onImage (on), offImage (off), globalData (data)
{
}

MyImageButton::~MyImageButton() = default;

void MyImageButton::mouseDown (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;

    // Any state other than 1, such as 2 set through SetState, becomes 1 on the next click.
    state = state == 1 ? 0 : 1;
    globalData->SetImageButtonState (state);
    repaint();
}

void MyImageButton::paint (juce::Graphics& g)
{
    const auto& image = state == 1 ? onImage : offImage;

    if (image.isValid())
        g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, 0, 236, 236);
}

void MyImageButton::SetState (int newState)
{
    state = newState;
    repaint();
}
