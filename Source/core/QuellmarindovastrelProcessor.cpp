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
#include "core/ProcessorKnobs.h"

using namespace ProcessorKnobs;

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
