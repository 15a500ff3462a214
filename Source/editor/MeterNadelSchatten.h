#pragma once

#include <JuceHeader.h>

// The translucent shadow drawn beside the VU-meter needle and turned with it.
class MeterNadelSchatten : public juce::Component
{
public:
    MeterNadelSchatten();
    ~MeterNadelSchatten() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void SetScale (float newScale);

private:
    float scale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterNadelSchatten)
};
