#pragma once

#include <JuceHeader.h>

// The red square that marks a knob whose value was overwritten by hand on the device.
class ManuelOverWriteBtn : public juce::Component
{
public:
    explicit ManuelOverWriteBtn (int knobId);
    ~ManuelOverWriteBtn() override;

    void paint (juce::Graphics& g) override;

    void SetScale (float newScale) noexcept { scale = newScale; }
    int GetId() const noexcept { return id; }

private:
    int id;
    float scale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ManuelOverWriteBtn)
};
