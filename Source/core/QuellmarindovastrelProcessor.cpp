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
#include "core/ModuleClock.h"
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
#include "dialogs/MyAlertWindow.h"
#include "editor/FontWarmUp.h"
#include "editor/Knob.h"
#include "editor/MyImageButton.h"
#include "editor/QuellmarindovastrelEditor.h"
#include "presets/PresetFile.h"
#include "presets/PresetReplaceQuestion.h"
#include "core/ProcessorKnobs.h"

using namespace ProcessorKnobs;

namespace
{
// How long a host thread that ends an instance waits for the message thread to close the
// instance's question windows.
constexpr int questionWindowsCloseBoundMs = 5000;
} // namespace

//==============================================================================
// Slider notifications may still be queued when the processor goes; they come in through the gate.
class QuellmarindovastrelProcessor::KnobListener : public juce::Slider::Listener
{
public:
    explicit KnobListener (GatedHandle<QuellmarindovastrelProcessor> p) : processor (std::move (p)) {}

    void sliderValueChanged (juce::Slider* slider) override
    {
        processor ([slider] (QuellmarindovastrelProcessor& p) { p.sliderValueChanged (slider); });
    }

private:
    GatedHandle<QuellmarindovastrelProcessor> processor;
};

//==============================================================================
QuellmarindovastrelProcessor::QuellmarindovastrelProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    globalSettings = std::make_unique<GlobalSettings>();
    globalData = std::make_unique<GlobalData> (*globalSettings);
    safeAndLoad = std::make_unique<SafeAndLoad> (globalData.get(), globalSettings.get());
    tcpip = std::make_unique<TCPIP> (globalData.get(), safeAndLoad.get(), globalSettings.get());
    pluginCommunication =
        std::make_unique<PluginCommunication> (globalData.get(), tcpip.get(), safeAndLoad.get(), globalSettings.get());
    meterRelay = std::make_shared<MeterRelay> (*globalData);
    broadcast = std::make_unique<Broadcast> (globalSettings->GetDeviceShortName(), globalData.get(),
                                             [relay = meterRelay] (const DeviceMessage& message)
                                             { relay->Pass (message.parsed); });

    buttonOffImage = DecodeButtonImage (BinaryData::ImageButtonOff_png, BinaryData::ImageButtonOff_pngSize);
    buttonOnImage = DecodeButtonImage (BinaryData::ImageButtonOn_png, BinaryData::ImageButtonOn_pngSize);

    safeAndLoad->LoadQuellmarindGuiSettings();

    replaceQuestion = std::make_unique<PresetReplaceQuestion>();
    knobListener = std::make_unique<KnobListener> (Handle());
    constructed = true;

    // The 40 ms pass calls in through the gate, so a tick that comes while a host thread
    // destroys the processor finds the gate closed and touches nothing.
    passTicks = ModuleClock::Subscribe (timerIntervalMs, [processor = Handle()]
                                        { processor ([] (QuellmarindovastrelProcessor& p) { p.ClockPass(); }); });
    if (passTicks == nullptr)
        Log (timerFailedLogCode, "The pass clock could not be started", __LINE__);

    // A host thread makes no components and takes no message-manager lock (the message
    // thread may be waiting for that very host thread): the buttons and sliders come with
    // the first pass, on the message thread.
    if (OnMessageThread())
        timerCallback();
}

QuellmarindovastrelProcessor::~QuellmarindovastrelProcessor()
{
    // From here on no pass, slider notification, deferred restore or dialog answer gets in,
    // and a pass that is running has ended: nothing can start a worker any more.
    passGate->Close();
    CloseQuestionWindows();

    globalData->SetPleaseExit();

    // Every worker sees the quit flag and ends; joining them here means nothing
    // below is destroyed while a worker can still reach it.
    findDeviceWorker.Join();
    ownSearchWorker.Join();
    receiveWorker.Stop();
    deviceJobs.Stop();
    sendQueue.Stop();
    // Before the framework may shut down behind the last instance.
    fontWarmUp.reset();

    ReleaseOnMessageThread (
        std::make_unique<ProcessorCompanions> (std::move (static_cast<ProcessorCompanions&> (*this))));
}

bool QuellmarindovastrelProcessor::OnMessageThread()
{
    // Holding the message-manager lock counts: the framework's clients take it around
    // calls they make from a host thread.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager != nullptr && messageManager->currentThreadHasLockedMessageManager();
}

void QuellmarindovastrelProcessor::CreateImageButtons()
{
    if (imageButton1 == nullptr)
        imageButton1 = std::make_unique<MyImageButton> (buttonOnImage, buttonOffImage, globalData.get());
    if (imageButton2 == nullptr)
        imageButton2 = std::make_unique<MyImageButton> (buttonOnImage, buttonOffImage, globalData.get());
}

void QuellmarindovastrelProcessor::ReleaseOnMessageThread (std::unique_ptr<ProcessorCompanions> companions)
{
    if (OnMessageThread() || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return; // released here

    // Handed over without waiting: the message thread may itself be waiting for this thread.
    // The only reference travels with the message: released after the call on the message
    // thread, or here if the message cannot be posted, or by the framework at shutdown when
    // the message loop never runs again (then nothing else calls into them either).
    juce::MessageManager::callAsync (
        [leftOver = std::shared_ptr<ProcessorCompanions> (std::move (companions))]() mutable { leftOver.reset(); });
}

void QuellmarindovastrelProcessor::CloseQuestionWindows()
{
    // The other-device question owns itself and stays open without the editor. Left open,
    // it would be deleted by the framework's shutdown after the last instance, on the
    // thread that ended that instance: off the message thread, which by then has stopped.
    if (! MyAlertWindow::AnyOpen())
        return;

    if (OnMessageThread())
    {
        MyAlertWindow::CloseAllOf (*passGate);
        return;
    }

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr)
        return;

    auto closed = std::make_shared<juce::WaitableEvent>();
    const auto posted = juce::MessageManager::callAsync (
        [gate = passGate, closed]
        {
            MyAlertWindow::CloseAllOf (*gate);
            closed->signal();
        });

    // A bounded wait: the message thread may itself be waiting for this thread. Then a
    // window left open finds the gate closed and closes itself once the message thread
    // gets to it.
    if (posted && ! closed->wait (questionWindowsCloseBoundMs))
        Log (0, "The question windows were not closed in time", __LINE__);
}

//==============================================================================
const juce::String QuellmarindovastrelProcessor::getName() const { return "Quellmarindovastrel"; }

// A host prepares an instance, runs audio through it or opens its window only once it has
// finished setting it up; parameter notifications before that would race its set-up.
void QuellmarindovastrelProcessor::prepareToPlay (double, int) { MarkHostReady(); }

void QuellmarindovastrelProcessor::MarkHostReady() noexcept
{
    if (! hostReady.load (std::memory_order_relaxed))
        hostReady.store (true, std::memory_order_release);
}

void QuellmarindovastrelProcessor::ReportToHost (int index, float sliderValue)
{
    if (index < 0 || index >= hostParameterCount)
        return;

    // A value change, not a user's gesture: hosts record no touch for it.
    hostReports.Report (index, ToHostValue (index, sliderValue), hostReady.load (std::memory_order_acquire),
                        [this] (int i, float value) { sendParamChangeMessageToListeners (i, value); });
}

void QuellmarindovastrelProcessor::FlushHostNotifications()
{
    if (! hostReady.load (std::memory_order_acquire))
        return;

    hostReports.Flush ([this] (int i, float value) { sendParamChangeMessageToListeners (i, value); });
}

void QuellmarindovastrelProcessor::FollowOwnValue (int index, float value)
{
    const auto i = static_cast<size_t> (index);
    auto& knob = *knobs[i];
    knob.setValue (value, juce::dontSendNotification);
    const auto shown = static_cast<float> (knob.getValue());

    knobValues[i] = lastSentValues[i] = shown;
    hostChangeUnsent[i] = false;
    globalData->knobValue[i] = shown;
    publishedKnobValues[i] = shown;
    ReportToHost (index, shown);
}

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

void QuellmarindovastrelProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) { MarkHostReady(); }

double QuellmarindovastrelProcessor::getTailLengthSeconds() const { return 0.0; }

bool QuellmarindovastrelProcessor::acceptsMidi() const { return false; }

bool QuellmarindovastrelProcessor::producesMidi() const { return false; }

void QuellmarindovastrelProcessor::ClockPass()
{
    timerCallback();

    // Not with the constructor's pass: a host's probe instance, made and ended at once,
    // would wait at its end for a warm-up that it never needed. And only once the knobs
    // are made: each makes a font, which waits while the warm-up holds the framework's
    // font lock.
    if (! fontWarmUpAsked && knobsCreated.load())
    {
        fontWarmUpAsked = true;
        fontWarmUp = FontWarmUp::Begin();
    }
}

juce::AudioProcessorEditor* QuellmarindovastrelProcessor::createEditor()
{
    MarkHostReady();
    FontWarmUp::Settle();
    CreateImageButtons();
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

// VST3 hosts list the one program by name and take an empty name for a broken list.
const juce::String QuellmarindovastrelProcessor::getProgramName (int)
{
    return wrapperType == wrapperType_VST3 ? juce::String ("Default") : juce::String();
}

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
    // The published values start at the sliders' start; a host restore that comes before the
    // sliders exist sets them ahead.
    if (! constructed.load (std::memory_order_acquire) || index < 0 || index >= knobTotal)
        return 0.0f;

    return ToHostValue (index, publishedKnobValues[static_cast<size_t> (index)].load());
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
    // A host hands back what the plug-in reported to it; taken as the host's own change, it
    // would go to the device that it came from.
    if (std::isfinite (value) && hostReports.IsEcho (index, value))
        return;

    StoreParameter (index, value);
}

void QuellmarindovastrelProcessor::StoreParameter (int index, float value)
{
    if (index == modeKnobLeft || index < 0 || index >= GlobalData::knobValueCount)
        return;

    // Only the shared record is written, which exists from construction on: a host that made
    // the instance on its own thread may set parameters before the first pass made the sliders.
    if (! std::isfinite (value) || ! constructed.load (std::memory_order_acquire))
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
    // Sliders are components: a later pass on the message thread makes them.
    if (knobsCreated.load() || ! OnMessageThread())
        return;

    const auto module = globalSettings->GetProductName();
    WriteLog (0, "Potis create", __FILE__, __LINE__, module);

    for (int i = 0; i < knobTotal; ++i)
    {
        auto knob = std::make_unique<Knob> (i);
        const auto range = KnobRange (i);
        knob->setRange (range.start, range.end, range.interval);

        knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, true, 80, 20);
        knob->addListener (knobListener.get());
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
