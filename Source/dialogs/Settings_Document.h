#pragma once

#include <JuceHeader.h>

#include <memory>

#include "dialogs/InstanceWindows.h"

class GlobalData;
class Settings_Balance;
class Settings_Device;
class Settings_Plugin;

// The preferences window: the pages "Device", "Plugin" and "Balance" in tabs. Every change
// goes into the instance's GlobalData; the processor, the editor and the image loader
// carry it out. The instance's window list owns it and closes it before GlobalData goes.
class Settings_Document : public InstanceWindow
{
public:
    // The requested title-bar buttons are ignored: the window always has all three.
    Settings_Document (const juce::String& title, juce::Colour background, int requiredButtons, GlobalData* globalData);
    ~Settings_Document() override;

    void paint (juce::Graphics& g) override;
    // The tabs keep the bounds they were given.
    void resized() override {}

    juce::TabbedComponent& GetTabs() noexcept { return tabs; }
    Settings_Device& GetDevicePage() noexcept { return *devicePage; }
    Settings_Plugin& GetPluginPage() noexcept { return *pluginPage; }
    Settings_Balance& GetBalancePage() noexcept { return *balancePage; }

private:
    GlobalData* globalData;
    // Before the tabs, which show them and so must go first.
    std::unique_ptr<Settings_Device> devicePage;
    std::unique_ptr<Settings_Plugin> pluginPage;
    std::unique_ptr<Settings_Balance> balancePage;
    juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtTop };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Settings_Document)
};
