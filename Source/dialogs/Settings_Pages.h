#pragma once

#include <JuceHeader.h>

#include <initializer_list>
#include <memory>
#include <utility>

class GlobalData;

// What the three preferences pages share: their own look-and-feel, whose default colours
// all their controls draw with, and the framework controls made the same way on each.
class SettingsPage : public juce::Component
{
public:
    explicit SettingsPage (GlobalData* globalData);
    ~SettingsPage() override;

    void paint (juce::Graphics& g) override;

protected:
    // Gives each control its fixed place on the page; nothing scales.
    void Place (std::initializer_list<std::pair<juce::Component*, juce::Rectangle<int>>> bounds);
    void SetUpSlider (juce::Slider& slider, juce::Slider::Listener& listener);
    void SetUpLabel (juce::Label& label, const juce::String& text);
    void SetUpGroup (juce::GroupComponent& group, const juce::String& title);
    void SetUpToggle (juce::ToggleButton& toggle, bool state, juce::Button::Listener& listener);

    GlobalData* globalData;
    juce::LookAndFeel_V4 lookAndFeel;
};

// "Device": the device's screen brightness, its meter face and its two gain switches.
class Settings_Device : public SettingsPage, public juce::Slider::Listener, public juce::Button::Listener
{
public:
    explicit Settings_Device (GlobalData* globalData);
    ~Settings_Device() override;

    void resized() override;
    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;

    // The meter menu for the previews: "Meter 1" to "Meter 21", ids 1 to 21.
    static juce::PopupMenu BuildMeterMenu();

    // The meter menu's answer: a face 1 to 21 is taken, anything else (0: dismissed) not.
    // A page that has gone by the time the answer comes does nothing.
    struct PopUpMeterResult
    {
        juce::Component::SafePointer<Settings_Device> page;
        void operator() (int result) const;
    };
    void TakeMeterFace (int face);

    juce::GroupComponent brightnessGroup;
    juce::Slider brightnessSlider;
    juce::Label brightLabel, darkLabel;
    juce::TextButton meterButton;
    juce::ToggleButton autoGainToggle { "Auto Gain" }, highGainToggle { "High Gain" };
};

// "Plugin": the window's size, the knob resolution and the rule for empty presets.
class Settings_Plugin : public SettingsPage, public juce::Button::Listener, public juce::Slider::Listener
{
public:
    explicit Settings_Plugin (GlobalData* globalData);
    ~Settings_Plugin() override;

    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;

    juce::GroupComponent sizeGroup;
    juce::Slider sizeSlider;
    juce::Label bigLabel, smallLabel;
    juce::GroupComponent resolutionGroup;
    juce::Slider resolutionSlider;
    juce::Label highLabel, lowLabel;
    juce::ToggleButton emptyPresetToggle { "Ignore emptpy presets (ProTools)" };
};

// "Balance": the device's left/right balance.
class Settings_Balance : public SettingsPage, public juce::Slider::Listener
{
public:
    explicit Settings_Balance (GlobalData* globalData);
    ~Settings_Balance() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void sliderValueChanged (juce::Slider* slider) override;

    juce::GroupComponent balanceGroup;
    juce::Slider balanceSlider;
    juce::Label leftLabel, rightLabel;
};
