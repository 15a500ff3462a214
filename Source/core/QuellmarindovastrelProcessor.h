#pragma once

#include <JuceHeader.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/KnobSendQueue.h"
#include "core/MeterFaceRequests.h"
#include "core/MeterRelay.h"
#include "core/PassGate.h"
#include "core/ProcessorCompanions.h"
#include "core/SendRateLimit.h"
#include "core/DeviceJobs.h"
#include "core/DeviceValueMapping.h"
#include "core/HostParameterReports.h"
#include "core/OnDemandWorker.h"
#include "core/WorkerThread.h"
#include "editor/FontWarmUp.h"
#include "presets/KnobDocument.h"

class QuellmarindovastrelEditor;
struct ParsedDeviceMessage;

// One plug-in instance: the host's audio processor (audio passes through unchanged)
// and the owner of everything the instance needs to mirror the device.
// Hosts may create and destroy instances on any thread. Everything the message thread calls
// back (the 40 ms timer, slider notifications, deferred restores, dialog answers) comes in
// through one gate, and whatever only the message thread may release is released there.
class QuellmarindovastrelProcessor : public juce::AudioProcessor, private ProcessorCompanions
{
public:
    static constexpr int knobTotal = ProcessorCompanions::knobTotal;
    static constexpr int hostParameterCount = 16;
    using KnobArray = ProcessorCompanions::KnobArray;

    QuellmarindovastrelProcessor();
    ~QuellmarindovastrelProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    int getNumParameters() override;
    const juce::String getParameterName (int index) override;
    float getParameter (int index) override;
    const juce::String getParameterText (int index) override;
    int getParameterNumSteps (int index) override;
    bool isParameterDiscrete (int index) const override;
    void setParameter (int index, float value) override;
    const juce::String getInputChannelName (int channel) const override;
    const juce::String getOutputChannelName (int channel) const override;
    bool isInputChannelStereoPair (int index) const override;
    bool isOutputChannelStereoPair (int index) const override;
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    //==============================================================================
    // Creates the 41 knob sliders once; later calls do nothing.
    void CreateTheKnobs();

    // Called by the editor's destructor.
    void EditorClosed() noexcept { editorOpen = false; }

    bool IsEditorOpen() const noexcept { return editorOpen.load(); }

    // Takes over the film-strip looks an editor made and gives them to the knobs (the
    // mode look to knobs 2 and 19, the other to the rest of knobs 0 to 19); the looks
    // of an earlier editor go once no knob uses them. Message thread.
    void AdoptKnobLookAndFeels (std::unique_ptr<LookAndFeelSlider> knobLookAndFeel,
                                std::unique_ptr<LookAndFeelSlider> modeKnobLookAndFeel);

    // Asks the device to show a meter face ("/knob?6/" and the face). Any thread; never
    // waits for the device: the request goes out on the device-jobs worker, and only the
    // newest face asked for is sent when several wait.
    void RequestMeterFace (int face);
    // Reads the device's "/dinfo" for its editor and hands the reply to onReply on the
    // message thread (nothing when the request fails). Never waits for the device. False
    // while an earlier read is still on its way: the caller asks again later.
    bool RequestDeviceInfoReply (std::function<void (const std::string& reply)> onReply);
    // Runs a device search that the editor asked for on a worker that this processor owns
    // and joins before anything the search uses goes. False when it cannot start (a search
    // of this instance's own still runs, or no thread).
    bool StartEditorSearch (std::function<void()> search);
    bool KnobsCreated() const noexcept { return knobsCreated.load(); }
    bool IsFullSyncPending() const noexcept { return fullSyncPending.load(); }
    Knob* GetKnob (int index) const noexcept;
    GlobalData& GetGlobalData() const noexcept { return *globalData; }
    // The free windows of this instance; message thread.
    InstanceWindows& GetInstanceWindows() const noexcept { return *instanceWindows; }
    const GlobalSettings& GetGlobalSettings() const noexcept { return *globalSettings; }
    // Closed when this instance starts to go: a window that outlives the editor checks it
    // before it touches the instance's state.
    std::shared_ptr<PassGate> GetPassGate() const noexcept { return passGate; }
    // Tests only: to point the discovery at a test network.
    Broadcast& GetBroadcastForTests() const noexcept { return *broadcast; }
    // Tests only: to give the device requests other time limits.
    TCPIP& GetTcpipForTests() const noexcept { return *tcpip; }
    // Tests only, message thread: the knob requests' rate limit on a clock of the test's, so
    // that what falls within its interval does not depend on how fast the machine runs.
    void SetSendClockForTests (SendRateLimit::Clock clock) { sendRateLimit = SendRateLimit (std::move (clock)); }

    // One timer pass; the processor's 40 ms timer calls it on the message thread.
    virtual void timerCallback();

    // True once the host has set the instance up (prepared it for playing, run audio
    // through it or opened its window); host notifications wait until then.
    bool IsHostReady() const noexcept { return hostReady.load(); }

    //==============================================================================
    // The device side of a timer pass. Message thread, except ReceiveDeviceMessage,
    // which also runs on the receive worker (never two at once).
    // Takes a raised refresh request and hands the reading to the device jobs; false while
    // a refresh is still on its way, so the steps after it wait for its effects.
    bool RefreshDeviceInfo();
    // The refresh itself: address, serial, port. On the device-jobs worker.
    void ReadDeviceInfo();
    // Reads the device's state port on the device-jobs worker while it is not known.
    void RequestDevicePort();
    std::string GetSerialFromDevice();
    int GetDevicePort();
    void StoreKnobValues();
    int SendChangedKnobs();
    void PassParsedReadings();
    void SendAllKnobs();
    void LoadKnobsFromDevice();
    void ReceiveDeviceMessage();

    bool IsReceiveBusy() const noexcept { return receiveBusy.load(); }
    // True once every knob request built so far has been handed to the device.
    bool AreKnobRequestsSent() const { return sendQueue.IsIdle(); }

    //==============================================================================
    // Writes the current knobs to GlobalData's preset save path; when a file is there
    // already, asks first and writes when the answer is "Ok". Message thread.
    void SavePreset();

    using DeviceTable = DeviceControlTable;

    // Reads one device state message (a datagram or the "/info" reply) into the device
    // table, the mode, the needles and the clip value. Any thread; never two at once.
    void ParseDeviceMessage (std::string text);
    // The same for a message read already.
    void ApplyDeviceMessage (const ParsedDeviceMessage& parsed);

    // A copy of the device table; valid once a message with a table was parsed.
    DeviceTable GetDeviceTable() const;
    bool IsDeviceTableValid() const noexcept { return deviceTableValid.load(); }
    bool IsDeviceMessageSeen() const noexcept { return deviceMessageSeen.load(); }
    float GetCompNeedle1() const noexcept { return compNeedle1.load(); }
    float GetCompNeedle2() const noexcept { return compNeedle2.load(); }
    int GetClipValue() const noexcept { return clipValue.load(); }
    int GetLastMode() const noexcept { return lastMode.load(); }

    // Applies the knobs of a preset file (the path as UTF-8 text). Message thread.
    void ImportPresetFile (const std::string& path);

    // Tests answer the replace question without a window.
    void SetReplaceQuestion (std::unique_ptr<ReplaceQuestion> question);

    // The answer to the replace question. It holds the file that was asked about, and
    // a gated handle, so an answer that comes after the processor is gone does nothing.
    struct SafeCustomPreset_Callback
    {
        GatedHandle<QuellmarindovastrelProcessor> processor;
        juce::File file;

        void operator() (int result) const;
    };

private:
    class KnobListener;

    GatedHandle<QuellmarindovastrelProcessor> Handle() { return { passGate, this }; }
    // A pass from the module's clock; the first one begins the process's font warm-up.
    void ClockPass();
    static bool OnMessageThread();
    void CreateImageButtons();
    static void ReleaseOnMessageThread (std::unique_ptr<ProcessorCompanions> companions);
    void CloseQuestionWindows();
    void MarkHostReady() noexcept;
    // Tells the host that the plug-in's own value of a knob changed (the slider's value),
    // now or once the host has set the instance up; nothing of it goes to the device.
    void ReportToHost (int index, float sliderValue);
    void FlushHostNotifications();
    // Sets a knob slider to a value the plug-in itself took (the device's, an input
    // refresh): the host is told, and the send step finds nothing new to send.
    void FollowOwnValue (int index, float value);
    // What setParameter stores, without the test for a host's echo.
    void StoreParameter (int index, float value);

    void sliderValueChanged (juce::Slider* slider);
    void PublishKnobValues();
    std::vector<float> CurrentKnobValues() const;
    KnobDocument MakeKnobDocument() const;
    bool WritePresetFile (const juce::File& file);
    void ApplySwitchesAndParameters (const KnobDocument::Recall& recall);
    void SetRecalledSliders (const std::vector<KnobDocument::Step>& steps);
    void PublishRecalledValues (const KnobDocument::Recall& recall);
    void ApplyWaitingRestore();
    static juce::Image DecodeButtonImage (const char* data, int size);

    void TimerPass();
    void DeviceSteps();
    void StartReceive();
    void StartFullSync();
    void CheckerStep();
    void StartFindDevice();
    void StartOwnSearch();
    bool TakeReceive() noexcept;
    void BuildAndSendKnobRequest (const std::vector<int>& queue);
    void SendNow (const std::string& request);
    void delegatorFindDevice();
    void delegatorSearchByItself();
    void delegatorReceive();
    void delegatorSend (const std::string& request);
    void SendMeterFace (int face);
    bool Quitting() const noexcept;
    void Log (int code, const juce::String& text, int line) const;

    //==============================================================================
    // Shared with the timer, the knob listener and deferred calls, which outlive this object
    // when a host destroys it off the message thread.
    std::shared_ptr<PassGate> passGate = std::make_shared<PassGate>();
    std::atomic<bool> constructed { false };
    std::atomic<bool> hostReady { false };
    HostParameterReports hostReports;
    juce::Image buttonOnImage, buttonOffImage;

    std::atomic<bool> receiveBusy { false };
    std::string pendingKnobRequest;
    std::atomic<bool> fullSyncPending { false };
    std::atomic<bool> editorOpen { false };
    QuellmarindovastrelEditor* editor = nullptr;
    std::atomic<int> emptyReceiveCount { 0 };
    std::atomic<bool> timerBusy { false };
    std::array<float, 24> knobValues {};
    std::array<float, 24> lastSentValues {};
    // Written whole by the receive worker, read by the message thread: behind a lock.
    mutable std::mutex deviceTableLock;
    DeviceTable deviceTable {};
    std::atomic<bool> deviceTableValid { false };
    std::array<std::array<float, 5>, 24> appliedDeviceValues {};
    std::atomic<float> compNeedle1 { 0.0f }, compNeedle2 { 0.0f };
    float compNeedle1Passed = 0.0f, compNeedle2Passed = 0.0f;
    // Shared with the broadcaster's inbox, which may outlive this object on its way to the
    // message thread.
    std::shared_ptr<MeterRelay> meterRelay;
    // No mode seen yet: the device's first message always stores its mode, mode 0 (the
    // first mode) included, so the editor shows the mode name from the start.
    static constexpr int noModeSeen = -1;
    std::atomic<int> lastMode { noModeSeen };
    float clipPassed = 0.0f;
    std::atomic<int> clipValue { 0 };
    std::atomic<bool> knobsCreated { false };
    std::atomic<bool> deviceMessageSeen { false };
    std::atomic<bool> findDeviceStarted { false };
    int sendQueueCount = 0;
    int inputRefreshCountdown = 0;
    int imageButtonHold = 0;
    // Set by a pass that loaded the table before the first message came in on the worker.
    bool loadAfterFirstMessage = false;
    bool fontWarmUpAsked = false;
    std::unique_ptr<FontWarmUp::Hold> fontWarmUp;

    // Each instance follows its own device's mode.
    int lastModeSeen = 0;
    SendRateLimit sendRateLimit;
    // Switches (image button, Auto Gain, High Gain, dual mono) that the rate limit held
    // back; they go out with the next request instead of being lost.
    std::vector<int> heldSwitches;
    // Host changes taken while no editor showed them, not yet carried by a request.
    std::array<bool, 24> hostChangeUnsent {};

    // What the host reads through getParameter, possibly on its audio thread: a copy of
    // the slider values that the message thread keeps current (and a host restore made
    // off the message thread sets ahead of the sliders).
    std::array<std::atomic<float>, knobTotal> publishedKnobValues {};

    // Host restores whose sliders wait for the message thread. While one waits, the
    // published values hold it and the old sliders are not republished.
    struct WaitingRestore
    {
        std::vector<KnobDocument::Step> steps;
        bool fullSync = false;
    };
    mutable std::mutex publishLock;
    std::optional<WaitingRestore> waitingRestore;

    // Declared last: destroyed (and so joined) before anything their bodies may use.
    KnobSendQueue sendQueue { [this] (const std::string& request) { delegatorSend (request); },
                              std::chrono::milliseconds (SendRateLimit::intervalMs) };
    // Started with the first receive and kept: a receive comes every pass.
    OnDemandWorker receiveWorker { [this] { delegatorReceive(); } };
    WorkerThread findDeviceWorker;
    // This instance's own searches: the one "Ok" starts, and the one a later instance runs
    // when nobody offers it an address. One at a time.
    WorkerThread ownSearchWorker;
    // Before the jobs, which run its sends.
    MeterFaceRequests meterFaceRequests { [this] (int face) { SendMeterFace (face); }, [this] { return Quitting(); } };
    DeviceJobs deviceJobs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuellmarindovastrelProcessor)
};
