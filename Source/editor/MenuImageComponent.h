#pragma once

#include <JuceHeader.h>

// A picture item of a pop-up menu. It is triggered automatically: a click on it
// closes the menu and reports the item's id.
class MenuImageComponent : public juce::PopupMenu::CustomComponent
{
public:
    MenuImageComponent();
    ~MenuImageComponent() override;

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void getIdealSize (int& idealWidth, int& idealHeight) override;

    void SetImage (const juce::Image& newImage) { image = newImage; }

private:
    juce::Image image;
    bool hovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuImageComponent)
};
