#pragma once

#include <JuceHeader.h>

class GlobalData;
class GlobalSettings;

// The editor's preset page. The editor keeps it for its own lifetime, gives it its scale
// and its whole area each time it lays itself out, and shows it on the preset page.
class PresetMain : public juce::Component
{
public:
    PresetMain (const GlobalSettings* globalSettings, GlobalData* globalData);
    ~PresetMain() override;

    void SetScale (float newScale) noexcept { scale = newScale; }
    float GetScale() const noexcept { return scale; }

private:
    [[maybe_unused]] const GlobalSettings* globalSettings;
    [[maybe_unused]] GlobalData* globalData;
    float scale;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetMain)
};
