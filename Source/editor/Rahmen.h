#pragma once

#include <JuceHeader.h>

#include "editor/LockedValue.h"
#include "editor/ScaledPicture.h"

class GlobalData;

// The front panel or an overlay frame, stretched over the whole component.
class Rahmen : public juce::Component
{
public:
    explicit Rahmen (GlobalData* globalData);
    ~Rahmen() override;

    void paint (juce::Graphics& g) override;

    // May be called from the image loader's thread while a paint runs.
    void SetImage (const juce::Image& newImage);
    // Kept for the editor's layout code; the drawing follows the component's bounds.
    void SetScale (float newScale) noexcept { scale = newScale; }

private:
    [[maybe_unused]] GlobalData* globalData;
    LockedValue<juce::Image> image;
    [[maybe_unused]] float scale = 0.0f;
    ScaledPicture scaled;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Rahmen)
};
