#pragma once

#include <JuceHeader.h>

#include "editor/LockedValue.h"

// The name strip of the device's current mode, drawn at its scaled base size from
// the top-left corner, whatever the component's own size.
class Modi : public juce::Component
{
public:
    Modi();
    ~Modi() override;

    void paint (juce::Graphics& g) override;

    // May be called from the image loader's thread while a paint runs.
    void SetImage (const juce::Image& newImage);
    void SetScale (float newScale) noexcept { scale = newScale; }

private:
    LockedValue<juce::Image> image;
    float scale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Modi)
};
