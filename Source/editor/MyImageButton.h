#pragma once

#include <JuceHeader.h>

class GlobalData;

// A two-state picture button: a click toggles it, and the new state reaches the
// device through GlobalData as the value of knob 8.
class MyImageButton : public juce::MouseListener, public juce::Component
{
public:
    MyImageButton (const juce::Image& onImage, const juce::Image& offImage, GlobalData* globalData);
    ~MyImageButton() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    // Mirrors the device's value; 1 is on, every other value off.
    void SetState (int newState);
    int GetState() const noexcept { return state; }

private:
    int state = 0;
    juce::Image onImage, offImage;
    GlobalData* globalData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyImageButton)
};
