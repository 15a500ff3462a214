#include "core/QuellmarindovastrelProcessor.h"

#include <cmath>
#include <thread>

#include "BinaryData.h"
#include "core/Conversions.h"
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
    pluginCommunication = std::make_unique<PluginCommunication> (globalData.get(), tcpip.get(), safeAndLoad.get(), globalSettings.get());
    broadcast = std::make_unique<Broadcast> (globalSettings->GetDeviceShortName(), globalData.get());

    const auto offImage = DecodeButtonImage (BinaryData::ImageButtonOff_png, BinaryData::ImageButtonOff_pngSize);
    const auto onImage = DecodeButtonImage (BinaryData::ImageButtonOn_png, BinaryData::ImageButtonOn_pngSize);

    safeAndLoad->LoadQuellmarindGuiSettings();

    imageButton1 = std::make_unique<MyImageButton> (onImage, offImage, globalData.get());
    imageButton2 = std::make_unique<MyImageButton> (onImage, offImage, globalData.get());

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
    editor = new QuellmarindovastrelEditor (*this,
                                            globalData.get(),
                                            globalSettings.get(),
                                            broadcast.get(),
                                            &knobs,
                                            tcpip.get(),
                                            safeAndLoad.get(),
                                            imageButton1.get(),
                                            imageButton2.get());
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
std::unique_ptr<juce::XmlElement> QuellmarindovastrelProcessor::BuildKnobDocument() const
{
    auto root = std::make_unique<juce::XmlElement> ("Root");

    for (int i = 0; i < globalSettings->GetKnobCount(); ++i)
    {
        const auto* knob = GetKnob (i);
        const auto value = knob != nullptr ? static_cast<float> (knob->getValue()) : 0.0f;
        root->createNewChildElement ("Knob" + juce::String (i))->addTextElement (FloatToString (value));
    }

    return root;
}

void QuellmarindovastrelProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto root = BuildKnobDocument();
    root->createNewChildElement ("AutoGain")->addTextElement (globalData->autoGain ? "1" : "0");
    root->createNewChildElement ("DualMono")->addTextElement (globalData->dualMono ? "1" : "0");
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

    CreateTheKnobs();

    const auto knobIndexOf = [this] (const juce::XmlElement& child) {
        const auto name = child.getTagName();
        if (! name.startsWith ("Knob"))
            return -1;
        const auto digits = name.substring (4);
        if (digits.isEmpty() || ! digits.containsOnly ("0123456789") || digits.length() > 2)
            return -1;
        const auto index = digits.getIntValue();
        return index < globalSettings->GetKnobCount() ? index : -1;
    };

    int zeroCount = 0;
    for (const auto* child : root->getChildIterator())
        if (knobIndexOf (*child) >= 0)
            if (const auto value = StringToFloat (child->getAllSubText().toStdString()); value && *value <= 0.0f)
                ++zeroCount;

    if (globalData->zeroPreset && zeroCount > 18)
    {
        fullSyncPending = false;
        return;
    }

    bool anyError = false;

    for (const auto* child : root->getChildIterator())
    {
        const auto name = child->getTagName();
        const auto text = child->getAllSubText();

        if (name == "AutoGain")
        {
            globalData->autoGain = text == "1";
            globalData->autoGainChanged = true;
        }
        else if (name == "DualMono")
        {
            if (text == "1")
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
        }
        else if (const auto index = knobIndexOf (*child); index >= 0)
        {
            const auto value = StringToFloat (text.toStdString());

            if (! value)
                continue;

            if (*value < 0.0f || *value > 12.0f)
                anyError = true;

            JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
            setParameter (index, *value);
            JUCE_END_IGNORE_WARNINGS_GCC_LIKE
            knobs[static_cast<size_t> (index)]->setValue (*value, juce::sendNotificationAsync);
            publishedKnobValues[static_cast<size_t> (index)] = static_cast<float> (knobs[static_cast<size_t> (index)]->getValue());
        }
    }

    fullSyncPending = ! anyError;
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

const juce::String QuellmarindovastrelProcessor::getInputChannelName (int channel) const { return juce::String (channel + 1); }

const juce::String QuellmarindovastrelProcessor::getOutputChannelName (int channel) const { return juce::String (channel + 1); }

bool QuellmarindovastrelProcessor::isInputChannelStereoPair (int) const { return true; }

bool QuellmarindovastrelProcessor::isOutputChannelStereoPair (int) const { return true; }

//==============================================================================
void QuellmarindovastrelProcessor::timerCallback()
{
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
    if (auto* knob = dynamic_cast<Knob*> (slider); knob != nullptr && knob->GetId() >= 0 && knob->GetId() < knobTotal)
        publishedKnobValues[static_cast<size_t> (knob->GetId())] = static_cast<float> (knob->getValue());
}

void QuellmarindovastrelProcessor::PublishKnobValues() noexcept
{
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
