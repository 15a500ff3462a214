#include "editor/MenuImageComponent.h"

MenuImageComponent::MenuImageComponent() = default;

MenuImageComponent::~MenuImageComponent() = default;

// No repaint here: the menu repaints the item itself when its highlight changes.
void MenuImageComponent::mouseEnter (const juce::MouseEvent&) { hovered = true; }

void MenuImageComponent::mouseExit (const juce::MouseEvent&) { hovered = false; }

void MenuImageComponent::paint (juce::Graphics& g)
{
    if (hovered)
        g.fillAll (juce::Colour (0x96133ba4));

    if (image.isValid())
        g.drawImage (image, 10, 10, 200, 120, 0, 0, 200, 120);
}

void MenuImageComponent::getIdealSize (int& idealWidth, int& idealHeight)
{
    idealWidth = 220;
    idealHeight = 140;
}
