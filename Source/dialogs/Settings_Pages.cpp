/*
 * Builds the three preferences pages that Settings_Document shows in tabs. SettingsPage gives
 * every page one look and feel, the painted background, and helpers that add and style sliders,
 * labels, groups and toggles with the page as listener. Each page reads its starting values from
 * GlobalData when it is made. From its listener callbacks it writes a changed value back through a
 * GlobalData setter. The meter button instead opens an asynchronous menu of meter pictures, whose
 * result comes back through a SafePointer.
 */
#include "dialogs/Settings_Pages.h"

#include <cmath>

#include "core/GlobalData.h"
#include "editor/MenuImageComponent.h"
#include "editor/SkinPictures.h"

namespace
{
constexpr int meterFaces = GlobalData::meterFaceCount;
constexpr int lowestResolution = 1;
// These bound the knob-resolution slider, which moves in whole steps.
constexpr int highestResolution = 1000;
} // namespace

//==============================================================================
SettingsPage::SettingsPage (GlobalData* data) : globalData (data) { setLookAndFeel (&lookAndFeel); }

// The look and feel is a member of the page, so it is detached here. The controls using it belong
// to the derived pages and have already been destroyed by the time this destructor runs.
SettingsPage::~SettingsPage() { setLookAndFeel (nullptr); }

void SettingsPage::paint (juce::Graphics& g)
{
    g.fillAll (lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId));
}

// Sets each component's bounds from a list of pairs, so a page's layout reads as one table.
void SettingsPage::Place (std::initializer_list<std::pair<juce::Component*, juce::Rectangle<int>>> bounds)
{
    for (const auto& [component, area] : bounds)
        component->setBounds (area);
}

void SettingsPage::SetUpSlider (juce::Slider& slider, juce::Slider::Listener& listener)
{
    slider.setName ("new slider");
    addAndMakeVisible (slider);
    slider.setLookAndFeel (&lookAndFeel);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    // With no text box shown, the slider's position alone shows the value.
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
    slider.addListener (&listener);
}

void SettingsPage::SetUpLabel (juce::Label& label, const juce::String& text)
{
    label.setName ("new label");
    // The text is set without notification, since nothing listens for label changes here.
    label.setText (text, juce::dontSendNotification);
    addAndMakeVisible (label);
    label.setLookAndFeel (&lookAndFeel);
    label.setFont (juce::Font (15.0f, juce::Font::plain));
    label.setJustificationType (juce::Justification::centredLeft);
    label.setEditable (false, false, false);
    label.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    label.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
}

void SettingsPage::SetUpGroup (juce::GroupComponent& group, const juce::String& title)
{
    group.setName ("new group");
    addAndMakeVisible (group);
    group.setText (title);
    group.setTextLabelPosition (juce::Justification::centred);
}

void SettingsPage::SetUpToggle (juce::ToggleButton& toggle, bool state, juce::Button::Listener& listener)
{
    // The toggle's name is taken from whatever button text it has at this point.
    toggle.setName (toggle.getButtonText());
    addAndMakeVisible (toggle);
    toggle.setColour (juce::ToggleButton::textColourId, juce::Colours::white);
    toggle.addListener (&listener);
    // The state is set without notification, so showing the stored value does not call
    // buttonClicked and write it back.
    toggle.setToggleState (state, juce::dontSendNotification);
}

//==============================================================================
Settings_Device::Settings_Device (GlobalData* data) : SettingsPage (data)
{
    SetUpGroup (brightnessGroup, "Screen brightness");
    SetUpSlider (brightnessSlider, *this);
    SetUpLabel (brightLabel, "bright\n");
    SetUpLabel (darkLabel, "dark\n");

    meterButton.setName ("new button");
    meterButton.setButtonText ("Change VU-Meter");
    addAndMakeVisible (meterButton);
    meterButton.addListener (this);

    SetUpToggle (autoGainToggle, globalData->autoGain.load(), *this);
    SetUpToggle (highGainToggle, globalData->highGain.load(), *this);

    // Until the device has told its range both ends are 0; an empty range would give the
    // slider no positions to draw or drag, so it waits disabled on a range of one step.
    const auto lowest = static_cast<double> (globalData->brightnessMin.load());
    const auto highest = static_cast<double> (globalData->brightnessMax.load());
    // With a minimum of 0 and a maximum of 0, known is false, the range becomes 0 to 1, and the
    // slider is disabled. A minimum of 10 and a maximum of 100 give a range of 10 to 100 in steps
    // of 1. NaN or infinite ends also count as unknown.
    const bool known = std::isfinite (lowest) && std::isfinite (highest) && highest > lowest;
    brightnessSlider.setRange (known ? lowest : 0.0, known ? highest : 1.0, 1.0);
    brightnessSlider.setEnabled (known);
    // The stored value is clamped into the range. Any notification this sends reaches
    // sliderValueChanged, which writes only while the slider is enabled.
    brightnessSlider.setValue (globalData->brightness.load(), juce::sendNotificationAsync);
}

Settings_Device::~Settings_Device() = default;

void Settings_Device::resized()
{
    // The slider spans x 90 to 310, with "dark" at its low end on the left and "bright" at its
    // high end on the right.
    Place ({ { &brightnessGroup, { 25, 10, 350, 60 } },
             { &brightnessSlider, { 90, 30, 220, 25 } },
             { &brightLabel, { 320, 30, 55, 24 } },
             { &darkLabel, { 35, 30, 47, 24 } },
             { &meterButton, { 25, 90, 350, 25 } },
             { &autoGainToggle, { 100, 128, 88, 24 } },
             { &highGainToggle, { 200, 128, 88, 24 } } });
}

void Settings_Device::sliderValueChanged (juce::Slider* slider)
{
    // The enabled check stops the placeholder range of an unknown device from writing a
    // brightness.
    if (slider == &brightnessSlider && brightnessSlider.isEnabled())
        globalData->SetBrightness (static_cast<float> (brightnessSlider.getValue()));
}

void Settings_Device::buttonClicked (juce::Button* button)
{
    if (button == &autoGainToggle)
        globalData->SetAutoGain (autoGainToggle.getToggleState());
    else if (button == &highGainToggle)
        globalData->SetHighGain (highGainToggle.getToggleState());
    else if (button == &meterButton)
        BuildMeterMenu().showMenuAsync (juce::PopupMenu::Options(),
                                        juce::ModalCallbackFunction::create (PopUpMeterResult { this }));
}

juce::PopupMenu Settings_Device::BuildMeterMenu()
{
    juce::PopupMenu menu;

    // Item ids are the face numbers 1 to meterFaces, so the menu's result is the face itself.
    // Separators go only between items: three faces give 1, separator, 2, separator, 3.
    for (int face = 1; face <= meterFaces; ++face)
    {
        auto preview = std::make_unique<MenuImageComponent>();
        preview->SetImage (SkinPictures::Decode (SkinPictures::MeterPreviewName (face)));
        menu.addCustomItem (face, std::move (preview), nullptr, "Meter " + juce::String (face));

        if (face < meterFaces)
            menu.addSeparator();
    }

    return menu;
}

void Settings_Device::PopUpMeterResult::operator() (int result) const
{
    // A result that arrives after the page has been deleted finds a null pointer and is dropped.
    if (auto* device = page.getComponent())
        device->TakeMeterFace (result);
}

void Settings_Device::TakeMeterFace (int face) { globalData->SetMeterFace (face); }

//==============================================================================
Settings_Plugin::Settings_Plugin (GlobalData* data) : SettingsPage (data)
{
    SetUpGroup (sizeGroup, "Plugin size");
    SetUpSlider (sizeSlider, *this);
    SetUpLabel (bigLabel, "big\n");
    SetUpLabel (smallLabel, "small\n");
    SetUpGroup (resolutionGroup, "Poti resolution");
    SetUpSlider (resolutionSlider, *this);
    SetUpLabel (highLabel, "high\n");
    SetUpLabel (lowLabel, "low\n");
    SetUpToggle (emptyPresetToggle, globalData->zeroPreset.load(), *this);

    // A step of 0 makes the size continuous from 0 to maxGuiSize.
    sizeSlider.setRange (0.0, GlobalData::maxGuiSize, 0.0);
    // Any notification this sends reaches sliderValueChanged, which writes the clamped value back
    // through SetSize.
    sizeSlider.setValue (globalData->guiSize.load(), juce::sendNotificationAsync);

    // Shows the stored resolution; it is written only when the user moves the slider.
    resolutionSlider.setRange (lowestResolution, highestResolution, 1.0);
    resolutionSlider.setValue (globalData->knobResolution.load(), juce::dontSendNotification);
}

Settings_Plugin::~Settings_Plugin() = default;

void Settings_Plugin::resized()
{
    // "small" and "big" sit at the size slider's low and high ends. "high" sits at the resolution
    // slider's low end and "low" at its high end, so value 1 is labelled "high".
    Place ({ { &sizeGroup, { 25, 10, 350, 60 } },
             { &sizeSlider, { 90, 30, 220, 24 } },
             { &bigLabel, { 320, 30, 47, 24 } },
             { &smallLabel, { 40, 30, 45, 24 } },
             { &resolutionGroup, { 25, 80, 350, 60 } },
             { &resolutionSlider, { 90, 104, 220, 24 } },
             { &highLabel, { 40, 103, 47, 24 } },
             { &lowLabel, { 320, 103, 47, 24 } },
             { &emptyPresetToggle, { 80, 150, 250, 24 } } });
}

void Settings_Plugin::buttonClicked (juce::Button* button)
{
    if (button == &emptyPresetToggle)
        globalData->SetZeroPreset (emptyPresetToggle.getToggleState());
}

void Settings_Plugin::sliderValueChanged (juce::Slider* slider)
{
    // The resolution is written only from here, when the user moves the slider, since its initial
    // value was set without notification.
    if (slider == &sizeSlider)
        globalData->SetSize (static_cast<float> (sizeSlider.getValue()));
    else if (slider == &resolutionSlider)
        globalData->SetKnobResolution (static_cast<float> (resolutionSlider.getValue()));
}

//==============================================================================
Settings_Balance::Settings_Balance (GlobalData* data) : SettingsPage (data)
{
    SetUpGroup (balanceGroup, "Balance");
    SetUpSlider (balanceSlider, *this);

    // These labels get the page's look and feel and centring, but not the font and colours that
    // SetUpLabel applies.
    for (auto* label : { &leftLabel, &rightLabel })
    {
        addAndMakeVisible (*label);
        label->setLookAndFeel (&lookAndFeel);
        label->setJustificationType (juce::Justification::centred);
    }
    leftLabel.setText ("L", juce::dontSendNotification);
    rightLabel.setText ("R", juce::dontSendNotification);

    // The balance moves in steps of 0.5 between the GlobalData limits. Any notification from
    // setValue writes the clamped value back through SetBalance.
    balanceSlider.setRange (GlobalData::lowestBalance, GlobalData::highestBalance, 0.5);
    balanceSlider.setValue (globalData->balance.load(), juce::sendNotificationAsync);
}

Settings_Balance::~Settings_Balance() = default;

void Settings_Balance::paint (juce::Graphics& g)
{
    SettingsPage::paint (g);
    // The centre mark under the slider.
    g.setColour (juce::Colours::white);
    // x 200 is the middle of the slider's span from 90 to 310 (90 + 220 / 2).
    g.drawLine (200.0f, 45.0f, 200.0f, 55.0f, 2.0f);
}

void Settings_Balance::resized()
{
    Place ({ { &balanceGroup, { 25, 10, 350, 60 } },
             { &balanceSlider, { 90, 30, 220, 25 } },
             { &leftLabel, { 70, 30, 16, 25 } },
             { &rightLabel, { 314, 30, 16, 25 } } });
}

void Settings_Balance::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &balanceSlider)
        globalData->SetBalance (static_cast<float> (balanceSlider.getValue()));
}
