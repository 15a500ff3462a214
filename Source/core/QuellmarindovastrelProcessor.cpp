#include "core/QuellmarindovastrelProcessor.h"

#include <cmath>
#include <mutex>
#include <thread>

#include "BinaryData.h"
#include "core/Conversions.h"
#include "core/DeviceMessageParser.h"
#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
#include "core/SafeAndLoad.h"
#include "core/WriteLog.h"
#include "device/Broadcast.h"
#include "device/MasterDeviceChecker.h"
#include "device/PluginCommunication.h"
#include "device/TCPIP.h"
#include "editor/Knob.h"
#include "editor/MyImageButton.h"
#include "editor/QuellmarindovastrelEditor.h"
#include "presets/PresetFile.h"
#include "presets/PresetReplaceQuestion.h"

namespace
{
constexpr int timerIntervalMs = 40;
constexpr int modeKnobLeft = 2;
constexpr int modeKnobRight = 19;

bool isModeKnob (int index) noexcept { return index == modeKnobLeft || index == modeKnobRight; }

// Knobs whose stored values may be negative (the image button and the needles).
bool acceptsAnyValue (int index) noexcept
{
    return index == 8 || index == 9 || index == 16 || index == 19 || index == 35;
}

void sleepMs (int ms) { std::this_thread::sleep_for (std::chrono::milliseconds (ms)); }

constexpr int presetNotSavedLogCode = 150;
constexpr int presetWriteFailedLogCode = 151;
} // namespace

//==============================================================================
QuellmarindovastrelProcessor::QuellmarindovastrelProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    // Some hosts create instances on their own thread while the framework's message
    // thread already runs the timers and sliders of other instances.
    const juce::MessageManagerLock messageManagerLock;

    globalSettings = std::make_unique<GlobalSettings>();
    globalData = std::make_unique<GlobalData> (*globalSettings);
    safeAndLoad = std::make_unique<SafeAndLoad> (globalData.get(), globalSettings.get());
    tcpip = std::make_unique<TCPIP> (globalData.get(), safeAndLoad.get(), globalSettings.get());
    pluginCommunication =
        std::make_unique<PluginCommunication> (globalData.get(), tcpip.get(), safeAndLoad.get(), globalSettings.get());
    broadcast = std::make_unique<Broadcast> (globalSettings->GetDeviceShortName(), globalData.get());

    const auto offImage = DecodeButtonImage (BinaryData::ImageButtonOff_png, BinaryData::ImageButtonOff_pngSize);
    const auto onImage = DecodeButtonImage (BinaryData::ImageButtonOn_png, BinaryData::ImageButtonOn_pngSize);

    safeAndLoad->LoadQuellmarindGuiSettings();

    imageButton1 = std::make_unique<MyImageButton> (onImage, offImage, globalData.get());
    imageButton2 = std::make_unique<MyImageButton> (onImage, offImage, globalData.get());
    replaceQuestion = std::make_unique<PresetReplaceQuestion>();

    // The first weak reference creates the shared record that all later ones copy; made
    // here, a later one made on a host thread never races the message thread to create it.
    [[maybe_unused]] const juce::WeakReference<QuellmarindovastrelProcessor> firstWeakReference (this);

    startTimer (timerIntervalMs);
    timerCallback();
}

QuellmarindovastrelProcessor::~QuellmarindovastrelProcessor()
{
    stopTimer();

    while (timerBusy.load() || receiveBusy.load())
        sleepMs (10);

    globalData->SetPleaseExit();

    // Every worker sees the quit flag and ends; joining them here means nothing
    // below is destroyed while a worker can still reach it.
    findDeviceWorker.Join();

    // Sliders, buttons and timers are released on behalf of the message thread, as
    // the host may destroy the instance from its own thread.
    const juce::MessageManagerLock messageManagerLock;

    // From here on, a deferred host restore or a late answer to the replace question
    // finds no processor. Holding the lock, no such callback can be half-way through.
    masterReference.clear();

    for (auto& knob : knobs)
        if (knob != nullptr)
            knob->removeListener (this);

    const auto module = globalSettings->GetProductName();
    WriteLog (0, "Delete broadcaster", __FILE__, __LINE__, module);
    broadcast.reset();
    WriteLog (0, "Delete the broadcaster is done", __FILE__, __LINE__, module);

    pluginCommunication.reset();
    imageButton2.reset();
    imageButton1.reset();
    masterDeviceChecker.reset();

    for (auto& knob : knobs)
        knob.reset();

    // The HTTP client, the settings files, the shared record and finally the product
    // record go with the members, in that order.
}

//==============================================================================
const juce::String QuellmarindovastrelProcessor::getName() const { return "Quellmarindovastrel"; }

void QuellmarindovastrelProcessor::prepareToPlay (double, int) {}

void QuellmarindovastrelProcessor::releaseResources() {}

bool QuellmarindovastrelProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Audio passes straight through, which needs as many outputs as inputs.
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    if (in != out)
        return false;

    return in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo();
}

void QuellmarindovastrelProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

double QuellmarindovastrelProcessor::getTailLengthSeconds() const { return 0.0; }

bool QuellmarindovastrelProcessor::acceptsMidi() const { return false; }

bool QuellmarindovastrelProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* QuellmarindovastrelProcessor::createEditor()
{
    CreateTheKnobs();
    editor = new QuellmarindovastrelEditor (*this, globalData.get(), globalSettings.get(), broadcast.get(), &knobs,
                                            tcpip.get(), safeAndLoad.get(), imageButton1.get(), imageButton2.get());
    editorOpen = true;
    return editor;
}

bool QuellmarindovastrelProcessor::hasEditor() const { return true; }

int QuellmarindovastrelProcessor::getNumPrograms() { return 1; }

int QuellmarindovastrelProcessor::getCurrentProgram() { return 0; }

void QuellmarindovastrelProcessor::setCurrentProgram (int) {}

const juce::String QuellmarindovastrelProcessor::getProgramName (int) { return {}; }

void QuellmarindovastrelProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
KnobDocument QuellmarindovastrelProcessor::MakeKnobDocument() const
{
    return KnobDocument (globalSettings->GetKnobCount());
}

std::vector<float> QuellmarindovastrelProcessor::CurrentKnobValues() const
{
    // Off the message thread the sliders may be changing, and while a restore waits for
    // the message thread they are out of date; the published copy is right in both cases.
    bool useSliders = juce::MessageManager::existsAndIsLockedByCurrentThread();

    if (useSliders)
    {
        const std::lock_guard<std::mutex> lock (publishLock);
        useSliders = ! waitingRestore.has_value();
    }

    std::vector<float> values;

    for (int i = 0; i < globalSettings->GetKnobCount(); ++i)
    {
        const auto* knob = GetKnob (i);

        if (knob == nullptr)
            values.push_back (0.0f);
        else if (useSliders)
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
    if (data == nullptr || sizeInBytes <= 0)
        return;

    // A blob shorter than the text length in its own header was cut off. The framework
    // would parse what is left, and its lenient parser takes a text cut off inside a tag
    // ("<Root><Knob0>0.5</K") as a whole document: a part of a state would be applied.
    if (sizeInBytes >= 8)
        if (const auto declared = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
            static_cast<juce::int64> (declared) > static_cast<juce::int64> (sizeInBytes) - 8)
            return;

    const auto root = getXmlFromBinary (data, sizeInBytes);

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

    if (juce::MessageManager::existsAndIsLockedByCurrentThread())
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
        [processor = juce::WeakReference<QuellmarindovastrelProcessor> (this)]
        {
            if (auto* p = processor.get())
                p->ApplyWaitingRestore();
        });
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
                JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
                setParameter (step.knob, step.value);
                JUCE_END_IGNORE_WARNINGS_GCC_LIKE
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
            if (const auto* knob = GetKnob (step.knob))
            {
                // What the slider will hold once the message thread sets it.
                const juce::NormalisableRange<double> range (knob->getMinimum(), knob->getMaximum(),
                                                             knob->getInterval());
                publishedKnobValues[static_cast<size_t> (step.knob)] =
                    static_cast<float> (range.snapToLegalValue (step.value));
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
        replaceQuestion->Ask (SafeCustomPreset_Callback { this, file });
        globalData->presetListChanged = true;
    }
}

void QuellmarindovastrelProcessor::SafeCustomPreset_Callback::operator() (int result) const
{
    if (result != 1)
        return;

    if (auto* p = processor.get())
        p->WritePresetFile (file);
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

    // The changed sliders reach the device through the send step; a full synchronisation
    // is for host restores only, and a doubtful import cancels one that is pending.
    if (recall.anyError || recall.anyEmptyKnobText)
        fullSyncPending = false;
}

//==============================================================================
int QuellmarindovastrelProcessor::getNumParameters() { return hostParameterCount; }

const juce::String QuellmarindovastrelProcessor::getParameterName (int index)
{
    if (index < 0 || index > globalSettings->GetKnobCount())
        return {};

    return juce::String (globalSettings->GetKnobName (index));
}

float QuellmarindovastrelProcessor::getParameter (int index)
{
    if (! knobsCreated.load (std::memory_order_acquire) || index < 0 || index >= knobTotal)
        return 0.0f;

    return publishedKnobValues[static_cast<size_t> (index)].load();
}

const juce::String QuellmarindovastrelProcessor::getParameterText (int index)
{
    return index >= 0 && index <= 7 ? juce::String (IntToString (index)) : juce::String();
}

int QuellmarindovastrelProcessor::getParameterNumSteps (int index) { return index == modeKnobLeft ? 12 : 1; }

// VST3 carries a step count only for parameters marked discrete.
bool QuellmarindovastrelProcessor::isParameterDiscrete (int index) const { return index == modeKnobLeft; }

void QuellmarindovastrelProcessor::setParameter (int index, float value)
{
    if (index == modeKnobLeft || index < 0 || index >= GlobalData::knobValueCount)
        return;

    if (! std::isfinite (value) || ! knobsCreated.load (std::memory_order_acquire))
        return;

    if (value < 0.0f && ! acceptsAnyValue (index))
        return;

    globalData->SetKnobValue (index, value);
}

const juce::String QuellmarindovastrelProcessor::getInputChannelName (int channel) const
{
    return juce::String (channel + 1);
}

const juce::String QuellmarindovastrelProcessor::getOutputChannelName (int channel) const
{
    return juce::String (channel + 1);
}

bool QuellmarindovastrelProcessor::isInputChannelStereoPair (int) const { return true; }

bool QuellmarindovastrelProcessor::isOutputChannelStereoPair (int) const { return true; }

//==============================================================================
void QuellmarindovastrelProcessor::timerCallback()
{
    ApplyWaitingRestore();

    if (GlobalData::Take (globalData->presetImportRequest))
        ImportPresetFile (globalData->GetPresetImportPath());

    if (GlobalData::Take (globalData->presetSaveRequest))
        SavePreset();

    timerBusy = true;
    CreateTheKnobs();
    PublishKnobValues();
    timerBusy = false;
}

void QuellmarindovastrelProcessor::CreateTheKnobs()
{
    if (knobsCreated.load())
        return;

    const auto module = globalSettings->GetProductName();
    WriteLog (0, "Potis create", __FILE__, __LINE__, module);

    for (int i = 0; i < knobTotal; ++i)
    {
        auto knob = std::make_unique<Knob> (i);

        if (isModeKnob (i))
            knob->setRange (0.0, 11.0, 1.0);
        else
            knob->setRange (0.0, 1.0, 0.01);

        knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, true, 80, 20);
        knob->addListener (this);
        knobs[static_cast<size_t> (i)] = std::move (knob);
    }

    PublishKnobValues();
    knobsCreated.store (true, std::memory_order_release);
    WriteLog (0, "Potis create done", __FILE__, __LINE__, module);
}

Knob* QuellmarindovastrelProcessor::GetKnob (int index) const noexcept
{
    if (! knobsCreated.load (std::memory_order_acquire) || index < 0 || index >= knobTotal)
        return nullptr;

    return knobs[static_cast<size_t> (index)].get();
}

void QuellmarindovastrelProcessor::sliderValueChanged (juce::Slider* slider)
{
    const std::lock_guard<std::mutex> lock (publishLock);

    if (waitingRestore)
        return;

    if (auto* knob = dynamic_cast<Knob*> (slider); knob != nullptr && knob->GetId() >= 0 && knob->GetId() < knobTotal)
        publishedKnobValues[static_cast<size_t> (knob->GetId())] = static_cast<float> (knob->getValue());
}

void QuellmarindovastrelProcessor::PublishKnobValues()
{
    const std::lock_guard<std::mutex> lock (publishLock);

    if (waitingRestore)
        return;

    for (size_t i = 0; i < knobs.size(); ++i)
        if (knobs[i] != nullptr)
            publishedKnobValues[i] = static_cast<float> (knobs[i]->getValue());
}

juce::Image QuellmarindovastrelProcessor::DecodeButtonImage (const char* data, int size)
{
    juce::MemoryInputStream stream (data, static_cast<size_t> (size), false);
    return juce::ImageFileFormat::loadFrom (stream);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new QuellmarindovastrelProcessor(); }

//==============================================================================
void QuellmarindovastrelProcessor::ParseDeviceMessage (std::string text)
{
    const auto parsed = DeviceMessageParser::Parse (text);

    // A text without "{" carries no table; an all-zero table must not replace a real one.
    if (! parsed.hasTable)
        return;

    // Data first, then the flags that tell readers it is there.
    {
        const std::lock_guard<std::mutex> lock (deviceTableLock);
        for (size_t c = 0; c < parsed.table.size(); ++c)
            deviceTable[c] = parsed.table[c];
    }

    if (parsed.needle1)
        compNeedle1 = *parsed.needle1;
    if (parsed.needle2)
        compNeedle2 = *parsed.needle2;
    if (parsed.clip)
        clipValue = *parsed.clip;

    if (parsed.mode != ParsedDeviceMessage::noMode && parsed.mode != lastMode.load())
    {
        lastMode = parsed.mode;
        globalData->SetMode (parsed.mode);
    }

    deviceTableValid = true;
    deviceMessageSeen = true;
}

QuellmarindovastrelProcessor::DeviceTable QuellmarindovastrelProcessor::GetDeviceTable() const
{
    const std::lock_guard<std::mutex> lock (deviceTableLock);
    return deviceTable;
}
