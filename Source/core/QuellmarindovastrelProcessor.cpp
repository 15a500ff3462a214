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

// The knob slot that carries the Auto Gain switch in a send queue; no slider has it.
constexpr int autoGainSlot = -1;
constexpr int imageButtonKnob = 8;
constexpr int highGainKnob = 17;
constexpr int lastSentKnob = 16;
constexpr int emptyReceivesBeforeLinkTest = 10;
constexpr int imageButtonHoldPasses = 5;
constexpr int inputRefreshPass = 5;
constexpr int fullSyncReceiveAttempts = 11;
constexpr int devicePageConnected = 4;
constexpr int devicePageLost = 5;
constexpr int timerFailedLogCode = 160;

bool isSwitch (int knob) noexcept
{
    return knob == autoGainSlot || knob == imageButtonKnob || knob == highGainKnob || knob == modeKnobLeft;
}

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
    receiveWorker.Join();
    sendQueue.Stop();

    // Sliders, buttons and timers are released on behalf of the message thread, as
    // the host may destroy the instance from its own thread.
    const juce::MessageManagerLock messageManagerLock;

    // From here on, a deferred host restore or a late answer to the replace question
    // finds no processor. Holding the lock, no such callback can be half-way through.
    masterReference.clear();

    for (auto& knob : knobs)
        if (knob != nullptr)
            knob->removeListener (this);

    // The checker joins its scan, which uses the broadcaster until it ends.
    masterDeviceChecker.reset();

    const auto module = globalSettings->GetProductName();
    WriteLog (0, "Delete broadcaster", __FILE__, __LINE__, module);
    broadcast.reset();
    WriteLog (0, "Delete the broadcaster is done", __FILE__, __LINE__, module);

    pluginCommunication.reset();
    imageButton2.reset();
    imageButton1.reset();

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
    // The framework's timer must never see an exception: it would end the host.
    try
    {
        TimerPass();
    }
    catch (const std::exception& e)
    {
        timerBusy = false;
        Log (timerFailedLogCode, juce::String ("Timer pass failed: ") + e.what(), __LINE__);
    }
    catch (...)
    {
        timerBusy = false;
        Log (timerFailedLogCode, "Timer pass failed", __LINE__);
    }
}

void QuellmarindovastrelProcessor::TimerPass()
{
    ApplyWaitingRestore();

    if (GlobalData::Take (globalData->presetImportRequest))
        ImportPresetFile (globalData->GetPresetImportPath());

    if (GlobalData::Take (globalData->presetSaveRequest))
        SavePreset();

    timerBusy = true;
    RefreshDeviceInfo();
    sendQueue.Pump();

    bool findStep = true;

    if (globalData->deviceConnected.load())
    {
        if (fullSyncPending.load())
        {
            if (TakeReceive())
            {
                ReceiveDeviceMessage();
                StoreKnobValues();
                SendAllKnobs();
                receiveBusy = false;
            }
            CheckerStep();
        }

        if (deviceMessageSeen.load())
        {
            findStep = false;

            if (! receiveBusy.load() && knobsCreated.load() && ! fullSyncPending.load())
            {
                if (globalData->devicePort.load() == 0)
                    globalData->devicePort = GetDevicePort();

                receiveBusy = true;
                StoreKnobValues();
                SendChangedKnobs();

                if (! receiveWorker.Start ([this] { delegatorReceive(); }))
                    receiveBusy = false;
            }
        }
        else
        {
            if (! fullSyncPending.load())
            {
                if (globalData->devicePort.load() == 0)
                    globalData->devicePort = GetDevicePort();

                if (TakeReceive())
                {
                    ReceiveDeviceMessage();
                    receiveBusy = false;
                }
                CreateTheKnobs();
                LoadKnobsFromDevice();
            }
            CheckerStep();
        }
    }

    if (findStep && ! deviceMessageSeen.load())
        StartFindDevice();

    CreateTheKnobs();
    PublishKnobValues();
    timerBusy = false;
}

bool QuellmarindovastrelProcessor::TakeReceive() noexcept { return ! receiveBusy.exchange (true); }

void QuellmarindovastrelProcessor::CheckerStep()
{
    if (! globalData->isMaster.load() || globalData->checkerCreated.load())
        return;

    globalData->checkerCreated = true;
    masterDeviceChecker = std::make_unique<MasterDeviceChecker> (globalData.get(), tcpip.get(), broadcast.get());
    masterDeviceChecker->StartCheck();
}

void QuellmarindovastrelProcessor::StartFindDevice()
{
    if (globalData->deviceConnected.load() || ! globalData->isMaster.load() || findDeviceStarted.load())
        return;

    findDeviceStarted = true;
    globalData->deviceFinderBusy = 1;

    if (! findDeviceWorker.Start ([this] { delegatorFindDevice(); }))
        globalData->deviceFinderBusy = 0;
}

void QuellmarindovastrelProcessor::RefreshDeviceInfo()
{
    if (! GlobalData::Take (globalData->deviceInfoRefreshRequest))
        return;

    tcpip->SetIp (globalData->GetDeviceIp());

    // A serial that cannot be read is not stored: "Error" would make the next search
    // take the right device for another one.
    if (const auto serial = DeviceInfoReader (*tcpip, *globalSettings).ReadSerial())
        globalData->SetSerial (*serial);

    globalData->devicePort = GetDevicePort();
    deviceMessageSeen = false;
}

std::string QuellmarindovastrelProcessor::GetSerialFromDevice()
{
    return DeviceInfoReader (*tcpip, *globalSettings).GetSerialFromDevice();
}

int QuellmarindovastrelProcessor::GetDevicePort() { return DeviceInfoReader (*tcpip, *globalSettings).GetDevicePort(); }

void QuellmarindovastrelProcessor::delegatorFindDevice()
{
    Log (0, "Find device Thread started", __LINE__);

    if (globalData->pleaseExit.load())
    {
        globalData->deviceFinderBusy = 0;
        return;
    }

    globalData->deviceFinderBusy = 1;
    {
        DeviceFinder finder (tcpip.get(), broadcast.get(), globalSettings.get(), globalData.get());
        finder.findDevice();
        Log (0, "Delete the Finder", __LINE__);
    }
    globalData->deviceFinderBusy = 0;
    globalData->SetDeviceFinderDone();
    Log (0, "Delete the Finder done", __LINE__);
    Log (0, "Find device Thread done", __LINE__);
}

void QuellmarindovastrelProcessor::delegatorReceive()
{
    ReceiveDeviceMessage();
    receiveBusy = false;
}

void QuellmarindovastrelProcessor::delegatorSend (const std::string& request)
{
    Log (0, "Send Knobs Thread started", __LINE__);
    globalData->knobSendBusy = true;
    tcpip->GetSite (request, true);
    globalData->knobSendBusy = false;
    Log (0, "Send Knobs Thread ended", __LINE__);
}

void QuellmarindovastrelProcessor::Log (int code, const juce::String& text, int line) const
{
    WriteLog (code, text, __FILE__, line, globalSettings->GetProductName());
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

//==============================================================================
void QuellmarindovastrelProcessor::StoreKnobValues()
{
    if (! knobsCreated.load())
        return;

    for (int i = 0; i < globalSettings->GetKnobCount() && i < static_cast<int> (knobValues.size()); ++i)
        if (i != imageButtonKnob && i != modeKnobRight)
            knobValues[static_cast<size_t> (i)] = static_cast<float> (knobs[static_cast<size_t> (i)]->getValue());
}

void QuellmarindovastrelProcessor::ReceiveDeviceMessage()
{
    const auto text = broadcast->ReceiveDeviceMessage (globalData->GetDeviceIp());

    if (! text.empty())
        ParseDeviceMessage (text);
    else
        ++emptyReceiveCount;

    if (emptyReceiveCount.load() <= emptyReceivesBeforeLinkTest)
        return;

    emptyReceiveCount = 0;

    if (tcpip->TestConnection() > 0)
        return;

    Log (0, "Device link lost", __LINE__);

    // Workers never touch the editor; it follows the request on its own timer.
    if (editorOpen.load() && globalData->editorPage.load() == devicePageConnected)
    {
        globalData->editorPage = devicePageLost;
        globalData->pageChangeRequest = true;
    }

    globalData->layoutRefreshRequest = true;
    // The next connection starts again by loading the device's table into the knobs.
    deviceMessageSeen = false;
    globalData->deviceConnected = false;
}

void QuellmarindovastrelProcessor::LoadKnobsFromDevice()
{
    CreateTheKnobs();

    if (! IsDeviceTableValid())
        return;

    const auto table = GetDeviceTable();

    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    setParameter (modeKnobRight, compNeedle1.load());
    setParameter (35, compNeedle2.load());
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    compNeedle1Passed = compNeedle1.load();
    compNeedle2Passed = compNeedle2.load();

    for (int c = 0; c < DeviceControl::count; ++c)
        controlStep[static_cast<size_t> (c)] = DeviceValueMapping::controlStep (table, true, c).value_or (0.0f);

    const juce::MessageManagerLock messageManagerLock;

    for (int i = 0; i < globalSettings->GetKnobCount() && i < KnobControlTables::knobCount; ++i)
    {
        const auto control = KnobControlTables::LoadControl (i);
        if (! control)
            continue;

        float value = 0.0f;

        if (i == modeKnobLeft)
        {
            const auto mode = DeviceSwitches::ModeFromDevice (table, true);
            if (! mode)
                continue;

            (mode->dualMono ? globalData->dualMonoOnEditorRequest : globalData->dualMonoOffEditorRequest) = true;
            // Without an editor nobody else would switch, and the next mode sent would lose the offset.
            globalData->dualMono = mode->dualMono;
            value = static_cast<float> (mode->mode);
        }
        else if (const auto mapped = DeviceValueMapping::ToKnob (table, true, *control))
            value = *mapped;
        else
            continue;

        const auto index = static_cast<size_t> (i);
        auto& knob = *knobs[index];
        knob.setValue (value, juce::sendNotificationAsync);
        // The slider's own value (snapped to its interval), so the send step sees no change.
        const auto shown = static_cast<float> (knob.getValue());

        // An open editor takes the value from here; without one the slider already holds
        // it, and the send step would only echo it back to the device. The device's value
        // also replaces a host change made before the link was up.
        globalData->knobChanged[index] = editorOpen.load();
        globalData->knobValue[index] = shown;
        appliedDeviceValues[static_cast<size_t> (*control)][0] = table[static_cast<size_t> (*control)][0];
        knobValues[index] = lastSentValues[index] = shown;
        hostChangeUnsent[index] = false;
        publishedKnobValues[index] = shown;

        if (i < hostParameterCount)
            sendParamChangeMessageToListeners (i, shown);
    }

    std::string reply;
    if (tcpip->GetSite ("/balance", true, &reply) == TCPIP::success)
        if (const auto balance = DeviceProtocol::BalanceFromReply (reply))
            globalData->balance = *balance;

    globalData->autoGain = DeviceSwitches::AutoGainFromDevice (table, true);
    globalData->autoGainChanged = true;
    globalData->highGain = DeviceSwitches::HighGainFromDevice (table, true);
    globalData->highGainChanged = true;

    if (const auto face = DeviceSwitches::MeterFaceFromDevice (table, true))
    {
        globalData->meterFace = *face;
        globalData->meterFaceChanged = true;
    }
}

int QuellmarindovastrelProcessor::SendChangedKnobs()
{
    if (! knobsCreated.load())
        return 1;

    const auto table = GetDeviceTable();
    const bool valid = IsDeviceTableValid();

    std::vector<int> queue;
    queue.swap (heldSwitches);
    const auto enqueue = [&queue] (int knob) { queue.push_back (knob); };

    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    if (const auto n1 = compNeedle1.load(); ! (n1 == compNeedle1Passed))
    {
        setParameter (modeKnobRight, n1);
        compNeedle1Passed = n1;
    }
    if (const auto n2 = compNeedle2.load(); ! (n2 == compNeedle2Passed))
    {
        setParameter (35, n2);
        compNeedle2Passed = n2;
    }
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    if (const auto clip = static_cast<float> (clipValue.load()); clip != clipPassed)
    {
        globalData->knobValue[20] = clip;
        globalData->knobChanged[20] = true;
        clipPassed = clip;
    }

    for (int c = 0; c < DeviceControl::count; ++c)
        controlStep[static_cast<size_t> (c)] = DeviceValueMapping::controlStep (table, valid, c).value_or (0.0f);
    controlStep[DeviceSwitches::autoGainControl] = 1.0f;

    if (fullSyncPending.load())
        if (const auto face = DeviceSwitches::MeterFaceFromDevice (table, valid))
        {
            globalData->meterFace = *face;
            globalData->meterFaceChanged = true;
        }

    for (int i = 0; i <= lastSentKnob; ++i)
    {
        const auto control = KnobControlTables::SendControl (i);
        if (! control)
            continue;

        const auto index = static_cast<size_t> (i);

        if (! DeviceValueMapping::IsOverwritten (table, valid, *control))
        {
            globalData->manualOverwriteFlags[index] = false;

            if (knobValues[index] == lastSentValues[index])
            {
                const bool fromHost = ! editorOpen.load() && GlobalData::Take (globalData->knobChanged[index]);

                if (fromHost || hostChangeUnsent[index])
                {
                    const auto v = globalData->knobValue[index].load();
                    knobValues[index] = v;
                    knobs[index]->setValue (v, juce::dontSendNotification);
                    // Sent only when a request carries it, so the end of a ramp is never lost.
                    hostChangeUnsent[index] = true;
                    enqueue (i);
                }
            }
            else if (i == modeKnobLeft)
            {
                globalData->modeChanged = true;
                enqueue (i);
            }
            else if (i != imageButtonKnob)
            {
                enqueue (i);
            }
            continue;
        }

        globalData->manualOverwriteFlags[index] = true;
        float v = 0.0f;

        if (i == modeKnobLeft)
        {
            const auto mode = DeviceSwitches::ModeFromDevice (table, valid);
            if (! mode)
                continue;

            globalData->modeChanged = true;
            const auto raw = static_cast<int> (table[DeviceSwitches::modeControl][0]);

            if (raw != lastModeSeen)
            {
                (mode->dualMono ? globalData->dualMonoOnEditorRequest : globalData->dualMonoOffEditorRequest) = true;
                globalData->dualMono = mode->dualMono;
                lastModeSeen = raw;
            }
            v = static_cast<float> (mode->mode);
        }
        else if (const auto mapped = DeviceValueMapping::ToKnob (table, valid, *control))
            v = *mapped;
        else
            continue;

        knobs[index]->setValue (v, juce::sendNotificationSync);
        const auto shown = static_cast<float> (knobs[index]->getValue());

        if (i < hostParameterCount)
        {
            JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
            setParameterNotifyingHost (i, shown);
            JUCE_END_IGNORE_WARNINGS_GCC_LIKE
            // The value came from the device; it must not be sent back as a host change.
            globalData->knobChanged[index] = false;
        }

        knobValues[index] = lastSentValues[index] = shown;
        hostChangeUnsent[index] = false;
    }

    if (inputRefreshCountdown > 0 && ++inputRefreshCountdown >= inputRefreshPass)
    {
        inputRefreshCountdown = 0;
        for (const auto& [knob, control] : { std::pair { 0, 2 }, std::pair { 9, 17 } })
            if (const auto v = DeviceValueMapping::ToKnob (table, valid, control))
            {
                const auto index = static_cast<size_t> (knob);
                knobs[index]->setValue (*v, juce::sendNotificationSync);
                knobValues[index] = lastSentValues[index] = static_cast<float> (knobs[index]->getValue());
                JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
                setParameterNotifyingHost (knob, knobValues[index]);
                JUCE_END_IGNORE_WARNINGS_GCC_LIKE
                // The device's own value: not to be sent back as a host change.
                globalData->knobChanged[index] = false;
            }
    }

    // A second change within the hold stays raised until the hold is over.
    if (imageButtonHold == 0 && GlobalData::Take (globalData->imageButtonChanged))
    {
        knobValues[imageButtonKnob] = static_cast<float> (globalData->imageButtonState.load());
        imageButtonHold = 1;
        enqueue (imageButtonKnob);
    }
    else if (imageButtonHold >= imageButtonHoldPasses)
        imageButtonHold = 0;
    else if (imageButtonHold >= 1)
        ++imageButtonHold;
    else if (valid && ! globalData->knobSendBusy.load())
    {
        const auto state = table[DeviceSwitches::imageButtonControl][0];
        auto& applied = appliedDeviceValues[DeviceSwitches::imageButtonControl][0];

        if (state != applied)
            if (const auto truncated = DeviceValueMapping::TruncateToInt (state))
            {
                imageButton1->SetState (*truncated);
                imageButton2->SetState (*truncated);
                applied = state;
            }
    }

    if (GlobalData::Take (globalData->autoGainChanged))
        enqueue (autoGainSlot);

    if (GlobalData::Take (globalData->highGainChanged))
    {
        enqueue (highGainKnob);
        inputRefreshCountdown = 1;
    }

    if (GlobalData::Take (globalData->dualMonoOnRequest) || GlobalData::Take (globalData->dualMonoOffRequest))
        enqueue (modeKnobLeft);

    if (! queue.empty())
    {
        if (fullSyncPending.load() || sendRateLimit.Due())
            BuildAndSendKnobRequest (queue);
        else
            for (const auto knob : queue)
                if (isSwitch (knob) && std::find (heldSwitches.begin(), heldSwitches.end(), knob) == heldSwitches.end())
                    heldSwitches.push_back (knob);
    }

    if (GlobalData::Take (globalData->brightnessChanged))
    {
        if (const auto request = KnobRequestBuilder::BrightnessRequest (globalData->brightness.load()))
            SendNow (*request);
    }

    if (GlobalData::Take (globalData->balanceChanged))
    {
        if (const auto request = KnobRequestBuilder::BalanceRequest (globalData->balance.load()))
            SendNow (*request);
    }
    else if (valid)
    {
        const auto& brightness = table[DeviceSwitches::brightnessControl];
        if (std::isfinite (brightness[0]) && std::isfinite (brightness[1]) && std::isfinite (brightness[2]))
        {
            globalData->brightnessMax = brightness[DeviceControl::maximum];
            globalData->brightnessMin = brightness[DeviceControl::minimum];
            globalData->brightness = brightness[DeviceControl::value];
        }
    }

    return 1;
}

void QuellmarindovastrelProcessor::BuildAndSendKnobRequest (const std::vector<int>& queue)
{
    globalData->knobSendBusy = true;

    const auto table = GetDeviceTable();
    const bool valid = IsDeviceTableValid();
    std::vector<KnobRequestBuilder::ControlValue> pairs;

    for (const auto knob : queue)
    {
        if (knob == autoGainSlot)
        {
            pairs.push_back ({ DeviceSwitches::autoGainControl,
                               static_cast<float> (DeviceSwitches::AutoGainToDevice (globalData->autoGain.load())) });
            continue;
        }

        const auto index = static_cast<size_t> (knob);

        if (knob == modeKnobLeft)
        {
            pairs.push_back ({ DeviceSwitches::modeControl, static_cast<float> (DeviceSwitches::ModeToDevice (
                                                                knobValues[index], globalData->dualMono.load())) });
        }
        else if (knob == highGainKnob)
        {
            knobValues[index] = static_cast<float> (DeviceSwitches::HighGainToDevice (globalData->highGain.load()));
            pairs.push_back ({ DeviceSwitches::highGainControl, knobValues[index] });
        }
        else
        {
            const auto control = KnobControlTables::SendControl (knob);
            const auto mapped =
                control ? DeviceValueMapping::ToDevice (table, valid, *control, knobValues[index]) : std::nullopt;

            // Left unsent: it differs from the last sent value and goes with a later request.
            if (! mapped)
                continue;

            pairs.push_back ({ *control, *mapped });
        }

        lastSentValues[index] = knobValues[index];
        hostChangeUnsent[index] = false;
    }

    const auto request = KnobRequestBuilder::KnobRequest (pairs);

    if (! request.empty())
    {
        pendingKnobRequest = request;
        sendRateLimit.MarkSent();
        globalData->lastSendTimeMs = GlobalData::SteadyNowMs();
        sendQueue.Push (request);
    }

    fullSyncPending = false;
    globalData->knobSendBusy = false;
}

void QuellmarindovastrelProcessor::SendNow (const std::string& request) { tcpip->GetSite (request, true); }

void QuellmarindovastrelProcessor::SendAllKnobs()
{
    for (int attempt = 0; attempt < fullSyncReceiveAttempts && ! IsDeviceTableValid(); ++attempt)
    {
        ReceiveDeviceMessage();
        if (! IsDeviceTableValid())
            sleepMs (100);
    }

    if (! IsDeviceTableValid())
    {
        std::string reply;
        if (tcpip->GetSite ("/info", true, &reply) == TCPIP::success && ! reply.empty())
            ParseDeviceMessage (reply);
    }

    // Nothing to map the knobs into: the next connected pass tries again.
    if (! IsDeviceTableValid())
        return;

    const auto table = GetDeviceTable();
    globalData->knobSendBusy = true;

    std::vector<KnobRequestBuilder::ControlValue> pairs;

    for (int knob = 0; knob <= lastSentKnob; ++knob)
    {
        const auto control = KnobControlTables::SyncControl (knob);
        if (! control)
            continue;

        const auto index = static_cast<size_t> (knob);

        if (knob == modeKnobLeft)
            pairs.push_back ({ *control, static_cast<float> (DeviceSwitches::ModeToDevice (
                                             knobValues[index], globalData->dualMono.load())) });
        else if (const auto mapped = DeviceValueMapping::ToDevice (table, true, *control, knobValues[index]))
            pairs.push_back ({ *control, *mapped });
        else
            continue;

        lastSentValues[index] = knobValues[index];
        hostChangeUnsent[index] = false;
        globalData->knobChanged[index] = false;
    }

    // The restored switches travel in the same request, so a restore is one request.
    pairs.push_back ({ DeviceSwitches::autoGainControl,
                       static_cast<float> (DeviceSwitches::AutoGainToDevice (globalData->autoGain.load())) });
    globalData->autoGainChanged = false;
    globalData->dualMonoOnRequest = false;
    globalData->dualMonoOffRequest = false;
    heldSwitches.clear();

    if (fullSyncPending.load())
        if (const auto face = DeviceSwitches::MeterFaceFromDevice (table, true))
        {
            globalData->meterFace = *face;
            globalData->meterFaceChanged = true;
        }

    const auto request = KnobRequestBuilder::KnobRequest (pairs);
    pendingKnobRequest = request;
    fullSyncPending = false;

    if (! request.empty())
    {
        SendNow (request);
        sendRateLimit.MarkSent();
        globalData->lastSendTimeMs = GlobalData::SteadyNowMs();
    }

    globalData->knobSendBusy = false;
}
