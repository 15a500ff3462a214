#pragma once

#include <JuceHeader.h>

// The VU-meter needle. The editor turns it with a rotation transform; the
// component's bounds clip whatever of the tall shape lies outside them.
class MeterNadel : public juce::Component
{
public:
    explicit MeterNadel (juce::Colour needleColour);
    ~MeterNadel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void SetScale (float newScale);

private:
    juce::Colour colour;
    float scale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterNadel)
};
