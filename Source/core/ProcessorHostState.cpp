#include "core/QuellmarindovastrelProcessor.h"

#include <cmath>
#include <mutex>
#include <thread>

#include "BinaryData.h"
#include "device/DeviceProtocol.h"
#include "core/Conversions.h"
#include "core/DeviceMessageParser.h"
#include "core/DeviceSwitches.h"
#include "core/DeviceValueMapping.h"
#include "core/KnobControlTables.h"
#include "core/KnobRequestBuilder.h"
#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
#include "core/SafeAndLoad.h"
#include "core/WriteLog.h"
#include "device/Broadcast.h"
#include "device/DeviceFinder.h"
#include "device/DeviceInfoReader.h"
#include "device/MasterDeviceChecker.h"
#include "device/PluginCommunication.h"
#include "device/TCPIP.h"
#include "editor/Knob.h"
#include "editor/MyImageButton.h"
#include "editor/QuellmarindovastrelEditor.h"
#include "presets/HostStateBlob.h"
#include "presets/PresetFile.h"
#include "presets/PresetReplaceQuestion.h"
#include "core/ProcessorKnobs.h"

using namespace ProcessorKnobs;

//==============================================================================
KnobDocument QuellmarindovastrelProcessor::MakeKnobDocument() const
{
    return KnobDocument (globalSettings->GetKnobCount());
}

std::vector<float> QuellmarindovastrelProcessor::CurrentKnobValues() const
{
    // Off the message thread the sliders may be changing, and while a restore waits for
    // the message thread they are out of date; the published copy is right in both cases.
    bool useSliders = OnMessageThread();

    if (useSliders)
    {
        const std::lock_guard<std::mutex> lock (publishLock);
        useSliders = ! waitingRestore.has_value();
    }

    std::vector<float> values;

    for (int i = 0; i < globalSettings->GetKnobCount(); ++i)
    {
        const auto* knob = GetKnob (i);

        if (knob != nullptr && useSliders)
            values.push_back (static_cast<float> (knob->getValue()));
        else
            values.push_back (publishedKnobValues[static_cast<size_t> (i)].load());
    }

    return values;
}

void QuellmarindovastrelProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto root =
        MakeKnobDocument().BuildHostState (CurrentKnobValues(), globalData->autoGain, globalData->dualMono);
    copyXmlToBinary (*root, destData);
}

void QuellmarindovastrelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A cut-off blob, or text the framework's XML reader mishandles, restores nothing.
    const auto root = HostStateBlob::Parse (data, sizeInBytes);

    if (root == nullptr)
        return;

    const auto document = MakeKnobDocument();

    if (globalData->zeroPreset && document.IsEmptyPreset (*root))
    {
        {
            const std::lock_guard<std::mutex> lock (publishLock);
            if (waitingRestore)
                waitingRestore->fullSync = false;
        }

        fullSyncPending = false;
        return;
    }

    const auto recall = document.Read (*root);

    // The host set these values itself: they need no report.
    for (const auto& step : recall.steps)
        if (step.kind == KnobDocument::Step::Kind::knob && step.knob >= 0 && step.knob < knobTotal)
            hostReports.HostHolds (
                step.knob,
                ToHostValue (step.knob, static_cast<float> (KnobRange (step.knob).snapToLegalValue (step.value))));

    if (OnMessageThread())
    {
        ApplyWaitingRestore();
        CreateTheKnobs();
        ApplySwitchesAndParameters (recall);
        SetRecalledSliders (recall.steps);
        fullSyncPending = ! recall.anyError;
        return;
    }

    // Some hosts restore on a thread of their own, where sliders must not be touched.
    // The switches and the host parameters are atomics and are set now; the sliders
    // wait for the message thread (a message, or else the next timer pass). Not under
    // the message-manager lock instead: a host thread that waits for that lock while the
    // message thread waits for the host (or for this processor's destructor) would
    // never return. Until then the published values hold the recall, and nothing
    // republishes the old sliders.
    ApplySwitchesAndParameters (recall);

    {
        const std::lock_guard<std::mutex> lock (publishLock);

        if (! waitingRestore)
            waitingRestore.emplace();

        // Restores that wait together are applied in the order they came.
        waitingRestore->steps.insert (waitingRestore->steps.end(), recall.steps.begin(), recall.steps.end());
        waitingRestore->fullSync = ! recall.anyError;
        PublishRecalledValues (recall);
    }

    juce::MessageManager::callAsync (
        [processor = Handle()] { processor ([] (QuellmarindovastrelProcessor& p) { p.ApplyWaitingRestore(); }); });
}

void QuellmarindovastrelProcessor::ApplyWaitingRestore()
{
    {
        const std::lock_guard<std::mutex> lock (publishLock);
        if (! waitingRestore)
            return;
    }

    CreateTheKnobs();

    // Held while the sliders are set, so a restore arriving meanwhile on a host thread
    // publishes its values after these, not before.
    const std::lock_guard<std::mutex> lock (publishLock);

    if (! waitingRestore)
        return;

    SetRecalledSliders (waitingRestore->steps);
    fullSyncPending = waitingRestore->fullSync;
    waitingRestore.reset();
}

void QuellmarindovastrelProcessor::ApplySwitchesAndParameters (const KnobDocument::Recall& recall)
{
    using Kind = KnobDocument::Step::Kind;

    for (const auto& step : recall.steps)
    {
        switch (step.kind)
        {
            case Kind::autoGain:
                globalData->autoGain = step.on;
                globalData->autoGainChanged = true;
                break;

            case Kind::dualMono:
                if (step.on)
                {
                    globalData->dualMonoOnEditorRequest = true;
                    globalData->dualMono = true;
                    globalData->dualMonoOnRequest = true;
                }
                else
                {
                    globalData->dualMonoOffEditorRequest = true;
                    globalData->dualMono = false;
                    globalData->dualMonoOffRequest = true;
                }
                break;

            case Kind::knob:
                StoreParameter (step.knob, step.value);
                break;
        }
    }
}

void QuellmarindovastrelProcessor::SetRecalledSliders (const std::vector<KnobDocument::Step>& steps)
{
    for (const auto& step : steps)
    {
        if (step.kind != KnobDocument::Step::Kind::knob)
            continue;

        auto& knob = *knobs[static_cast<size_t> (step.knob)];
        knob.setValue (step.value, juce::sendNotificationAsync);
        publishedKnobValues[static_cast<size_t> (step.knob)] = static_cast<float> (knob.getValue());
    }
}

void QuellmarindovastrelProcessor::PublishRecalledValues (const KnobDocument::Recall& recall)
{
    for (const auto& step : recall.steps)
        if (step.kind == KnobDocument::Step::Kind::knob)
            if (step.knob >= 0 && step.knob < knobTotal)
            {
                // What the slider will hold once the message thread sets it (or makes it).
                publishedKnobValues[static_cast<size_t> (step.knob)] =
                    static_cast<float> (KnobRange (step.knob).snapToLegalValue (step.value));
            }
}

//==============================================================================
void QuellmarindovastrelProcessor::SetReplaceQuestion (std::unique_ptr<ReplaceQuestion> question)
{
    replaceQuestion = std::move (question);
}

bool QuellmarindovastrelProcessor::WritePresetFile (const juce::File& file)
{
    CreateTheKnobs();
    const auto document = MakeKnobDocument().Build (CurrentKnobValues());

    if (juce::String whyNot; ! PresetFile::Write (*document, file, whyNot))
    {
        WriteLog (presetWriteFailedLogCode, "Preset not saved, " + whyNot, __FILE__, __LINE__,
                  globalSettings->GetProductName());
        return false;
    }

    return true;
}

void QuellmarindovastrelProcessor::SavePreset()
{
    const auto path = globalData->GetPresetSavePath();

    if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || juce::File (path).isDirectory())
    {
        WriteLog (presetNotSavedLogCode, "Preset not saved, no file at \"" + path + "\"", __FILE__, __LINE__,
                  globalSettings->GetProductName());
        return;
    }

    const juce::File file (path);

    if (! file.exists())
    {
        if (WritePresetFile (file))
            globalData->presetListChanged = true;

        return;
    }

    if (replaceQuestion != nullptr)
    {
        replaceQuestion->Ask (SafeCustomPreset_Callback { Handle(), file });
        globalData->presetListChanged = true;
    }
}

void QuellmarindovastrelProcessor::SafeCustomPreset_Callback::operator() (int result) const
{
    if (result != 1)
        return;

    processor ([this] (QuellmarindovastrelProcessor& p) { p.WritePresetFile (file); });
}

void QuellmarindovastrelProcessor::ImportPresetFile (const std::string& path)
{
    const auto text = juce::String::fromUTF8 (path.data(), static_cast<int> (path.size()));

    if (text.isEmpty() || ! juce::File::isAbsolutePath (text))
        return;

    const auto root = PresetFile::Read (juce::File (text));

    if (root == nullptr)
        return;

    CreateTheKnobs();
    const auto document = MakeKnobDocument();

    if (globalData->zeroPreset && document.IsEmptyPreset (*root))
        return;

    const auto recall = document.Read (*root);

    // A host restore still waiting for the message thread came before this import.
    ApplyWaitingRestore();
    ApplySwitchesAndParameters (recall);
    SetRecalledSliders (recall.steps);

    // The host did not ask for these values; the knob changes themselves reach the device
    // through the send step.
    for (const auto& step : recall.steps)
        if (step.kind == KnobDocument::Step::Kind::knob)
            ReportToHost (step.knob, static_cast<float> (knobs[static_cast<size_t> (step.knob)]->getValue()));

    // The changed sliders reach the device through the send step; a full synchronisation
    // is for host restores only, and a doubtful import cancels one that is pending.
    if (recall.anyError || recall.anyEmptyKnobText)
        fullSyncPending = false;
}
