#pragma once

#include <JuceHeader.h>

#include "editor/LockedValue.h"

// A meter face, an address face or the sad-face picture. It always draws at the
// meter-face size from the top-left corner, whatever the component's own size, so
// the square sad face comes out squeezed like the faces it replaces.
class MeterImages : public juce::Component
{
public:
    MeterImages();
    ~MeterImages() override;

    void paint (juce::Graphics& g) override;

    // May be called from the image loader's thread while a paint runs.
    void SetImage (const juce::Image& newImage);
    void SetScale (float newScale) noexcept { scale = newScale; }

private:
    LockedValue<juce::Image> image;
    float scale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterImages)
};
