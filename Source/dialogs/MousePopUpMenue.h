#pragma once

#include <JuceHeader.h>

class GlobalData;
class GlobalSettings;

// The editor's right-click menu. The editor registers it as a mouse listener of itself
// and of every child, and deletes it before anything else it owns.
class MousePopUpMenue : public juce::MouseListener
{
public:
    MousePopUpMenue (GlobalData* globalData, const GlobalSettings* globalSettings);
    ~MousePopUpMenue() override;

private:
    [[maybe_unused]] GlobalData* globalData;
    [[maybe_unused]] const GlobalSettings* globalSettings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MousePopUpMenue)
};
