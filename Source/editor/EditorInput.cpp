// The editor's input: knobs 0 to 7 go to the host, the buttons switch pages and modes,
// and "Ok" starts a search for the device at the address typed in.

#include "editor/QuellmarindovastrelEditor.h"

#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
#include "core/ProcessorKnobs.h"
#include "core/QuellmarindovastrelProcessor.h"
#include "core/SafeAndLoad.h"
#include "core/WriteLog.h"
#include "device/DeviceFinder.h"
#include "editor/AddressTexts.h"
#include "editor/EditorPages.h"
#include "editor/Knob.h"

namespace
{
constexpr int modeKnob = 2;
constexpr int mirroredModeKnob = 19;
constexpr int listenedKnobs = 8;
constexpr size_t addressPageLabel = 2;
} // namespace

void QuellmarindovastrelEditor::buttonClicked (juce::Button* button)
{
    if (button == presetsButton.get())
    {
        SetPage (EditorPages::presets);
        resized();
        repaint();
    }
    else if (button == homeButton.get())
    {
        // In dual mono the timer moves on to the dual-mono page.
        SetPage (EditorPages::stereo);
        resized();
        repaint();
    }
    else if (button == stereoButton.get())
    {
        SwitchDualMonoOff();
    }
    else if (button == dualMonoButton.get())
    {
        SwitchDualMonoOn (true);
    }
    else if (button == okButton.get())
    {
        ConfirmAddress();
    }
}

void QuellmarindovastrelEditor::sliderValueChanged (juce::Slider* slider)
{
    int index = -1;
    for (int i = 0; i < listenedKnobs && index < 0; ++i)
        if (KnobAt (i) == slider)
            index = i;
    if (index < 0)
        return;

    const auto value = static_cast<float> (slider->getValue());
    if (index == modeKnob)
        ModeKnobChanged (value);

    // The processor sends the change to the device on its own timer; the host holds the
    // mode knob's position in its 0..1.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    pluginProcessor.setParameterNotifyingHost (index, ProcessorKnobs::ToHostValue (index, value));
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

void QuellmarindovastrelEditor::ModeKnobChanged (float value)
{
    // In dual mono both rows run in the same mode.
    if (globalData->dualMono.load())
        if (auto* right = KnobAt (mirroredModeKnob))
        {
            right->setValue (value, juce::sendNotificationAsync);
            right->repaint();
        }

    globalData->modeChanged = true;
    pageChanged = true;
}

//==============================================================================
void QuellmarindovastrelEditor::ConfirmAddress()
{
    std::array<std::string, 4> fields;
    for (size_t i = 0; i < fields.size(); ++i)
        fields[i] = ipFields[i]->getText().toStdString();

    const auto typed = AddressTexts::FromFields (fields);

    if (typed.kind == AddressTexts::Typed::malformed)
    {
        // Nothing goes out to an address the device cannot have; the page says why.
        QUELL_LOG (0, "Typed address refused: " + juce::String (typed.address), globalSettings->GetProductName());
        SayAddressIsMalformed (true);
        return;
    }
    SayAddressIsMalformed (false);

    if (typed.kind == AddressTexts::Typed::address)
    {
        SafeAndLoad files (globalData, globalSettings);
        globalData->SetIP (typed.address);
        // A failed write is logged by SafeFiles; the address then lives in memory only.
        files.SafeFiles ("IP", globalData->GetDeviceIp());
        SetPage (EditorPages::addressSent);

        globalData->deviceConnected = false;
        globalData->deviceSearchPending = true;
        globalData->deviceFinderBusy = 1;
        StartSearchFromEditor();
    }
    else if (globalData->isMaster.load())
    {
        globalData->deviceConnected = false;
        globalData->deviceSearchPending = true;
        globalData->deviceFinderBusy = 1;
        StartSearchFromEditor();
    }
    else
    {
        // The slave's instance link asks the master for the addresses it found.
        globalData->deviceConnected = false;
        globalData->deviceSearchPending = true;
        globalData->slaveSearchRequest = true;
    }

    SetPage (EditorPages::connecting);
}

void QuellmarindovastrelEditor::StartSearchFromEditor()
{
    auto* link = tcpip;
    auto* finderBroadcast = broadcast;
    const auto* settings = globalSettings;
    auto* data = globalData;

    if (pluginProcessor.StartEditorSearch ([=]
                                           { delegatorFindDeviceFromEditor (link, finderBroadcast, settings, data); }))
        return;

    // No search runs, so none may be waited for: the timer shows the address page again.
    QUELL_LOG (-1, "Find device from Editor could not start", globalSettings->GetProductName());
    globalData->deviceFinderBusy = 0;
    globalData->SetDeviceFinderDone();
}

void QuellmarindovastrelEditor::delegatorFindDeviceFromEditor (TCPIP* link, Broadcast* finderBroadcast,
                                                               const GlobalSettings* settings, GlobalData* data)
{
    QUELL_LOG (0, "Find device from Editor started", settings->GetProductName());
    DeviceFinder::RunOwnSearch (link, finderBroadcast, settings, data);
}

void QuellmarindovastrelEditor::SayAddressIsMalformed (bool malformed)
{
    auto& label = *statusLabels[addressPageLabel];
    label.setText (malformed ? juce::String (AddressTexts::malformedText)
                             : juce::String (globalSettings->GetStatusText (static_cast<int> (addressPageLabel))),
                   juce::dontSendNotification);
}
