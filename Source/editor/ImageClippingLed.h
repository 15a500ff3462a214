#pragma once

#include <JuceHeader.h>

// One clip LED, drawn at its scaled base size from the top-left corner, whatever
// the component's own size.
class ImageClippingLed : public juce::Component
{
public:
    explicit ImageClippingLed (const juce::Image& image);
    ~ImageClippingLed() override;

    void paint (juce::Graphics& g) override;

    void SetScale (float newScale) noexcept { scale = newScale; }

private:
    juce::Image image;
    float scale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageClippingLed)
};
