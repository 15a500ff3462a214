#pragma once

#include <JuceHeader.h>

#include "editor/LockedValue.h"
#include "editor/ScaledPicture.h"

// A picture drawn whole, scaled to a fixed base size, from the top-left corner
// whatever the component's own size. The image loader hands pictures over from its
// own thread while a paint may run, hence the locked image.
class FixedSizePicture : public juce::Component
{
public:
    FixedSizePicture (float baseWidth, float baseHeight);
    ~FixedSizePicture() override;

    void paint (juce::Graphics& g) override;

    void SetImage (const juce::Image& newImage);
    juce::Image GetImage() const { return image.Get(); }
    void SetScale (float newScale) noexcept { scale = newScale; }

private:
    const float baseWidth, baseHeight;
    LockedValue<juce::Image> image;
    float scale = 0.0f;
    ScaledPicture scaled;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FixedSizePicture)
};
