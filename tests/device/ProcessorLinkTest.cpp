#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/GlobalData.h"
#include "core/KnobControlTables.h"
#include "core/KnobRequestBuilder.h"
#include "core/ProcessorKnobs.h"
#include "core/QuellmarindovastrelProcessor.h"
#include "core/SafeAndLoad.h"
#include "device/TCPIP.h"
#include "core/SendRateLimit.h"
#include "editor/Knob.h"
#include "emulator/DeviceEmulator.h"
#include "support/NetworkSandbox.h"
#include "support/ThreadCreations.h"
#include "unit/TempFolders.h"

namespace
{
using namespace std::chrono_literals;

const std::string deviceAddress = "127.0.3.1";
constexpr int statePort = 4130;

// What the host hears through the framework's parameter notifications.
class HostListener : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        changes.emplace_back (index, value);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    bool Heard (int index, std::function<bool (float)> valueMatches = nullptr) const
    {
        const std::lock_guard<std::mutex> guard (lock);
        for (const auto& [i, v] : changes)
            if (i == index && (valueMatches == nullptr || valueMatches (v)))
                return true;
        return false;
    }

    bool AnyNonFinite() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        for (const auto& change : changes)
            if (! std::isfinite (change.second))
                return true;
        return false;
    }

private:
    mutable std::mutex lock;
    std::vector<std::pair<int, float>> changes;
};

// A processor wired to an emulated device on 127.0.3.1. The test thread is the message
// thread and runs the timer passes itself, as the framework's timer would.
class ProcessorLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();

        device = std::make_unique<emulator::DeviceEmulator> (emulator::DeviceConfig::At (deviceAddress, statePort));
        ASSERT_TRUE (device->Start()) << device->LastError();
    }

    void TearDown() override
    {
        processors.clear();
        device.reset();
        LogDetail::ResetLogFileNameForTests();
    }

    QuellmarindovastrelProcessor& MakeProcessor()
    {
        processors.push_back (std::make_unique<QuellmarindovastrelProcessor>());
        auto& p = *processors.back();
        p.addListener (&host);
        if (hostPrepares)
            p.prepareToPlay (48000.0, 512); // the host has set the instance up
        return p;
    }

    // What the search or the mailbox leaves behind once it found the device.
    static void Connect (QuellmarindovastrelProcessor& p)
    {
        auto& data = p.GetGlobalData();
        data.SetIP (deviceAddress);
        data.deviceInfoRefreshRequest = true;
        data.SetDeviceConnected();
    }

    // Paced like the framework's timer: the send step counts some of its waits in passes
    // (the input refresh, the image-button hold) and others in time (the rate limit).
    static void Pass (QuellmarindovastrelProcessor& p, int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            p.timerCallback();
            std::this_thread::sleep_for (40ms);
        }
    }

    // The rate limit starts with the instance. Waited out, the first send step after the
    // load or the synchronisation is not held back (held switches would lead its request).
    static void WaitOutTheFirstRateLimit()
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (SendRateLimit::intervalMs) + 50ms);
    }

    // Runs passes until the condition holds; false after 10 s, so a fault fails instead of hanging.
    static bool PassUntil (QuellmarindovastrelProcessor& p, const std::function<bool()>& condition)
    {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (! condition())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            Pass (p);
        }
        return true;
    }

    // What a load without an editor sends (of the emulator's starting table): the two gain
    // switches back. The input refresh four passes after the High Gain one tells the host
    // the device's own inputs and sends them nowhere.
    static std::vector<std::string> LoadRequests() { return { "/knob?5/0/22/0" }; }

    // Runs passes until this many knob requests reached the device and none waits, then a
    // few more, so that anything sent after them would show.
    ::testing::AssertionResult SettleAfter (QuellmarindovastrelProcessor& p, size_t requests)
    {
        const bool settled =
            PassUntil (p, [&] { return KnobRequests().size() >= requests && p.AreKnobRequestsSent(); });
        Pass (p, 5);
        if (settled)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the device saw " << ::testing::PrintToString (KnobRequests());
    }

    // Connected, the device's table loaded, and what every load sends back delivered; the
    // request log starts empty.
    void ConnectAndSettle (QuellmarindovastrelProcessor& p)
    {
        Connect (p);
        ASSERT_TRUE (PassUntil (p, [&] { return p.IsDeviceMessageSeen(); }));
        ASSERT_TRUE (SettleAfter (p, LoadRequests().size()));
        ASSERT_EQ (KnobRequests(), LoadRequests());
        device->ClearRequests();
    }

    // The paths of the "/knob?" requests that reached the device, oldest first.
    std::vector<std::string> KnobRequests() const
    {
        std::vector<std::string> paths;
        for (const auto& request : device->Requests())
        {
            const auto start = request.find (' ') + 1;
            const auto path = request.substr (start, request.find (' ', start) - start);
            if (path.rfind ("/knob?", 0) == 0)
                paths.push_back (path);
        }
        return paths;
    }

    static float KnobValue (QuellmarindovastrelProcessor& p, int index)
    {
        return static_cast<float> (p.GetKnob (index)->getValue());
    }

    TempFolders folders;
    HostListener host;
    bool hostPrepares = true;
    std::unique_ptr<emulator::DeviceEmulator> device;
    std::vector<std::unique_ptr<QuellmarindovastrelProcessor>> processors;
};

TEST_F (ProcessorLink, HostChangesReachTheDeviceAsKnobRequestsAtMostOneEvery100ms)
{
    auto& p = MakeProcessor();
    // From the settled link on, the limit runs on a clock that the test moves: the passes below
    // may take longer than 100 ms of real time on a busy machine, which must not decide what
    // falls within the limit.
    const auto clockMs = std::make_shared<std::atomic<std::int64_t>> (0);
    ConnectAndSettle (p);
    p.SetSendClockForTests ([clockMs] { return clockMs->load(); });
    *clockMs += 2 * SendRateLimit::intervalMs;

    // Output L at 0.75 on a control of -20..20.
    p.setParameter (3, 0.75f);
    ASSERT_TRUE (PassUntil (p, [&] { return ! p.AreKnobRequestsSent() || ! KnobRequests().empty(); }));

    // Both changes come within the 100 ms after that request: held back, however many passes
    // run meanwhile.
    p.setParameter (0, 0.25f);
    Pass (p);
    p.setParameter (11, 0.755f);
    *clockMs += SendRateLimit::intervalMs;
    Pass (p, 3);
    EXPECT_EQ (KnobRequests(), std::vector<std::string> ({ "/knob?3/10" }));

    // Once the interval is over, one request carries both, the first value in full, the
    // second truncated.
    *clockMs += 1;
    ASSERT_TRUE (PassUntil (p, [&] { return KnobRequests().size() >= 2; }));
    Pass (p, 10);
    EXPECT_EQ (KnobRequests(), std::vector<std::string> ({ "/knob?3/10", "/knob?2/-10/18/10" }));
    EXPECT_EQ (device->GetControl (3).value, 10);
    EXPECT_EQ (device->GetControl (18).value, 10);
}

// A host value between the slider's hundredths goes to the device as it is, once: the
// slider's rounded copy of it must not follow it as a change of its own.
TEST_F (ProcessorLink, AHostValueBetweenTheSlidersStepsIsSentOnceAsItIs)
{
    auto& p = MakeProcessor();
    ConnectAndSettle (p);

    p.setParameter (3, 0.123f);
    ASSERT_TRUE (SettleAfter (p, 1));
    Pass (p, 10);
    EXPECT_EQ (KnobRequests(), std::vector<std::string> ({ "/knob?3/-15.08" }));
}

TEST_F (ProcessorLink, SwitchesHeldBackByTheRateLimitOrTheImageButtonHoldAreSentLater)
{
    auto& p = MakeProcessor();
    ConnectAndSettle (p);
    auto& data = p.GetGlobalData();

    p.setParameter (3, 0.75f);
    ASSERT_TRUE (PassUntil (p, [&] { return ! p.AreKnobRequestsSent() || ! KnobRequests().empty(); }));
    // Within the 100 ms: held back, not dropped.
    data.SetHighGain (true);
    ASSERT_TRUE (SettleAfter (p, 2));
    EXPECT_EQ (KnobRequests(), std::vector<std::string> ({ "/knob?3/10", "/knob?22/1" }));

    device->ClearRequests();
    data.SetImageButtonState (1);
    ASSERT_TRUE (PassUntil (p, [&] { return ! KnobRequests().empty(); }));
    // A second change within the hold waits for its end instead of being lost.
    data.SetImageButtonState (0);
    ASSERT_TRUE (PassUntil (p, [&] { return KnobRequests().size() >= 2; }));
    EXPECT_EQ (KnobRequests(), std::vector<std::string> ({ "/knob?14/1", "/knob?14/0" }));
}

TEST_F (ProcessorLink, AfterHighGainTheKnobsAndTheHostFollowTheDevicesInputsAndNothingGoesBack)
{
    auto& p = MakeProcessor();
    ConnectAndSettle (p);

    // Both inputs changed on the device, but not by hand: the knobs keep their values.
    device->SetControl (2, { 4, 20, -20, 0, 0 });
    device->SetControl (17, { -10, 20, -20, 0, 0 });
    Pass (p, 5);
    EXPECT_EQ (KnobValue (p, 0), 0.5f);

    p.GetGlobalData().SetHighGain (true);
    ASSERT_TRUE (SettleAfter (p, 1));
    EXPECT_TRUE (PassUntil (p, [&] { return host.Heard (0) && host.Heard (9); }));
    EXPECT_TRUE (host.Heard (0, [] (float v) { return std::abs (v - 0.6f) < 1e-6f; }));
    EXPECT_TRUE (host.Heard (9, [] (float v) { return v == 0.25f; }));
    EXPECT_FLOAT_EQ (KnobValue (p, 0), 0.6f);
    EXPECT_FLOAT_EQ (KnobValue (p, 9), 0.25f);
    EXPECT_FLOAT_EQ (p.getParameter (9), 0.25f);

    // What the device already holds is not sent back to it, neither by the send step nor
    // when the host hands the values back.
    p.setParameter (0, p.getParameter (0));
    p.setParameter (9, 0.25f);
    Pass (p, 5);
    EXPECT_EQ (KnobRequests(), std::vector<std::string> ({ "/knob?22/1" }));
}

TEST_F (ProcessorLink, DualMonoOnWithModeThreeSendsTheModePlusTwelve)
{
    auto& p = MakeProcessor();
    ConnectAndSettle (p);

    p.GetKnob (2)->setValue (3.0, juce::dontSendNotification);
    p.GetGlobalData().SetDualMonoOn();
    ASSERT_TRUE (PassUntil (p, [&] { return ! KnobRequests().empty(); }));
    // Queued by the changed knob and by the switch: both pairs carry the dual-mono mode.
    EXPECT_EQ (KnobRequests().front(), "/knob?10/15/10/15");
    ASSERT_TRUE (PassUntil (p, [&] { return p.AreKnobRequestsSent(); }));
    EXPECT_EQ (device->GetControl (10).value, 15);
}

TEST_F (ProcessorLink, LoadingTheDeviceModeSetsTheModeKnobAndTheDualMonoSwitch)
{
    struct Case
    {
        int deviceMode;
        float modeKnob;
        bool dualMono;
    } const cases[] = {
        { 12, 0.0f, true },
        { 11, 11.0f, false },
        { 15, 3.0f, true },
    };

    for (const auto& c : cases)
    {
        device->SetControl (10, { c.deviceMode, 23, 0, 0, 0 });
        device->SetControl (3, { 10, 20, -20, 0, 0 });
        auto& p = MakeProcessor();
        WaitOutTheFirstRateLimit();
        Connect (p);
        ASSERT_TRUE (PassUntil (p, [&] { return p.IsDeviceMessageSeen(); })) << c.deviceMode;
        Pass (p);

        EXPECT_EQ (KnobValue (p, 2), c.modeKnob) << c.deviceMode;
        EXPECT_EQ (p.GetGlobalData().dualMono.load(), c.dualMono) << c.deviceMode;
        EXPECT_EQ (c.dualMono ? p.GetGlobalData().dualMonoOnEditorRequest.load()
                              : p.GetGlobalData().dualMonoOffEditorRequest.load(),
                   true)
            << c.deviceMode;
        EXPECT_FLOAT_EQ (KnobValue (p, 3), 0.75f) << c.deviceMode;
        EXPECT_FLOAT_EQ (p.getParameter (3), 0.75f) << c.deviceMode;

        // The device's own mode is not sent back to it, in dual mono neither.
        ASSERT_TRUE (SettleAfter (p, LoadRequests().size())) << c.deviceMode;
        EXPECT_EQ (KnobRequests(), LoadRequests()) << c.deviceMode;
        EXPECT_EQ (device->GetControl (10).value, c.deviceMode);

        processors.clear();
        device->ClearRequests();
    }

    // The load tells the host what it loaded, the mode's position spread over 0..1 (mode 0
    // is where the host's mode starts, and needs no word).
    EXPECT_TRUE (host.Heard (3, [] (float v) { return v == 0.75f; }));
    EXPECT_TRUE (host.Heard (2, [] (float v) { return v == 1.0f; }));
    EXPECT_TRUE (host.Heard (2, [] (float v) { return std::abs (v - 3.0f / 11.0f) < 1e-6f; }));
    EXPECT_FALSE (host.Heard (2, [] (float v) { return v > 1.0f; }));
}

TEST_F (ProcessorLink, ALoadWithoutAnEditorSendsNoneOfTheDevicesOwnValuesBack)
{
    // Off the knobs' 0.01 grid: sent back through the slider, 333 would come back as 330.
    device->SetControl (3, { 333, 1000, 0, 0, 0 });
    auto& p = MakeProcessor();
    ConnectAndSettle (p);

    Pass (p, 10);
    EXPECT_TRUE (KnobRequests().empty());
    EXPECT_EQ (device->GetControl (3).value, 333);
}

TEST_F (ProcessorLink, Knob16GoesOutOnTheAutoGainControlUnscaled)
{
    auto& p = MakeProcessor();
    ConnectAndSettle (p);

    p.GetKnob (16)->setValue (1.0);
    ASSERT_TRUE (SettleAfter (p, 1));
    EXPECT_EQ (KnobRequests(), std::vector<std::string> ({ "/knob?5/1" }));
}

TEST_F (ProcessorLink, APanelChangeComesBackIntoTheKnobAndToTheHost)
{
    auto& p = MakeProcessor();
    ConnectAndSettle (p);
    auto& data = p.GetGlobalData();

    device->TurnOnPanel (3, 10);
    ASSERT_TRUE (PassUntil (p, [&] { return data.manualOverwriteFlags[3].load(); }));
    EXPECT_TRUE (PassUntil (p, [&] { return KnobValue (p, 3) == 0.75f; }));
    EXPECT_TRUE (host.Heard (3, [] (float v) { return v == 0.75f; }));
    EXPECT_FLOAT_EQ (p.getParameter (3), 0.75f);

    // A mode turned on the panel in dual mono: the knob shows the mode itself (12..23 would
    // stop it at 11), the host its position in 0..1.
    device->TurnOnPanel (10, 17);
    EXPECT_TRUE (PassUntil (p, [&] { return KnobValue (p, 2) == 5.0f; }));
    EXPECT_TRUE (data.dualMono.load());
    EXPECT_TRUE (host.Heard (2, [] (float v) { return std::abs (v - 5.0f / 11.0f) < 1e-6f; }));
    EXPECT_FLOAT_EQ (p.getParameter (2), 5.0f / 11.0f);

    // A control whose range is empty gives the knob and the host nothing, not NaN or inf.
    const auto before = KnobValue (p, 4);
    device->SetControl (8, { 5, 5, 5, 0, 1 });
    Pass (p, 20);
    EXPECT_EQ (KnobValue (p, 4), before);
    EXPECT_FALSE (host.AnyNonFinite());

    // Nothing of this goes back to the device while the panel holds it.
    EXPECT_EQ (KnobRequests(), std::vector<std::string>());

    // The device lets a control go: its own value, which the host was told, does not go
    // back to it, also when the host hands it back.
    device->SetControl (3, { 10, 20, -20, 0, 0 });
    p.setParameter (3, 0.75f);
    Pass (p, 10);
    EXPECT_EQ (KnobRequests(), std::vector<std::string>());
    EXPECT_FLOAT_EQ (KnobValue (p, 3), 0.75f);

    // Nor does a value between the knob's hundredths, of which the knob holds a rounded copy.
    device->SetControl (3, { 333, 1000, 0, 0, 1 });
    ASSERT_TRUE (PassUntil (p, [&] { return KnobValue (p, 3) == 0.33f; }));
    device->SetControl (3, { 333, 1000, 0, 0, 0 });
    ASSERT_TRUE (PassUntil (p, [&] { return ! data.manualOverwriteFlags[3].load(); }));
    Pass (p, 10);
    EXPECT_EQ (KnobRequests(), std::vector<std::string>());
    EXPECT_EQ (device->GetControl (3).value, 333);

    // Nor does the mode in dual mono, whose device value is not the knob's.
    device->SetControl (10, { 17, 23, 0, 0, 0 });
    Pass (p, 20);
    EXPECT_EQ (KnobRequests(), std::vector<std::string>());
    EXPECT_EQ (device->GetControl (10).value, 17);
}

// The mode the device holds after a load or a panel release is never sent back to it: the
// first send step after the load would otherwise turn back a mode the device took since.
TEST_F (ProcessorLink, TheDevicesOwnModeIsNeverSentBackAfterALoadOrAPanelRelease)
{
    // Each mode differs from the others of its case modulo 12, so the knob shows each step.
    struct Case
    {
        int loaded;     // the device's mode when the instance connects
        int movedAfter; // the mode it takes at once after (not marked as held on the panel)
        int onPanel;    // then turned on the panel and let go
    } const cases[] = {
        { 4, 6, 9 },    // stereo throughout
        { 15, 17, 20 }, // dual mono throughout
        { 4, 6, 19 },   // into dual mono on the panel
        { 15, 17, 7 },  // out of it
        { 12, 23, 13 }, // the ends of the dual-mono modes
    };

    const auto modeRequests = [this]
    {
        std::vector<std::string> found;
        for (const auto& path : KnobRequests())
        {
            const auto pairs = juce::StringArray::fromTokens (juce::String (path.substr (6)), "/", {});
            for (int i = 0; i + 1 < pairs.size(); i += 2)
                if (pairs[i] == "10")
                    found.push_back (path);
        }
        return found;
    };

    for (const auto& c : cases)
    {
        const auto name = ::testing::PrintToString (std::vector<int> { c.loaded, c.movedAfter, c.onPanel });
        device->SetControl (10, { c.loaded, 23, 0, 0, 0 });
        // Made and connected at once: the send step after the load may still wait for the
        // rate limit while the device moves on.
        auto& p = MakeProcessor();
        auto& data = p.GetGlobalData();
        Connect (p);
        ASSERT_TRUE (PassUntil (p, [&] { return p.IsDeviceMessageSeen(); })) << name;
        device->SetControl (10, { c.movedAfter, 23, 0, 0, 0 });
        ASSERT_TRUE (SettleAfter (p, LoadRequests().size())) << name;
        Pass (p, 20);
        EXPECT_EQ (modeRequests(), std::vector<std::string>()) << name;
        EXPECT_EQ (device->GetControl (10).value, c.movedAfter) << name;

        device->TurnOnPanel (10, c.onPanel);
        ASSERT_TRUE (PassUntil (
            p, [&]
            { return data.manualOverwriteFlags[2].load() && KnobValue (p, 2) == static_cast<float> (c.onPanel % 12); }))
            << name;
        EXPECT_EQ (data.dualMono.load(), c.onPanel >= 12) << name;
        device->SetControl (10, { c.onPanel, 23, 0, 0, 0 });
        ASSERT_TRUE (PassUntil (p, [&] { return ! data.manualOverwriteFlags[2].load(); })) << name;
        Pass (p, 30);
        EXPECT_EQ (modeRequests(), std::vector<std::string>()) << name;
        EXPECT_EQ (device->GetControl (10).value, c.onPanel) << name;

        // A mode the user does choose still goes out in the device's numbering.
        p.GetKnob (2)->setValue (2.0, juce::dontSendNotification);
        ASSERT_TRUE (PassUntil (p, [&] { return ! modeRequests().empty() && p.AreKnobRequestsSent(); })) << name;
        Pass (p, 5);
        const auto chosen = c.onPanel >= 12 ? 14 : 2;
        EXPECT_EQ (modeRequests(), std::vector<std::string> ({ "/knob?10/" + std::to_string (chosen) })) << name;
        EXPECT_EQ (device->GetControl (10).value, chosen) << name;

        processors.clear();
        device->ClearRequests();
    }
}

// Until the host has set the instance up (here: prepared it for playing) it hears nothing,
// as its parameter tables may still be in the making; then it hears the newest value.
TEST_F (ProcessorLink, TheHostHearsOfPanelChangesOnlyOnceItHasSetTheInstanceUp)
{
    hostPrepares = false;
    auto& p = MakeProcessor();
    ConnectAndSettle (p);
    auto& data = p.GetGlobalData();

    device->TurnOnPanel (3, 10);
    ASSERT_TRUE (PassUntil (p, [&] { return KnobValue (p, 3) == 0.75f; }));
    device->TurnOnPanel (3, -10);
    ASSERT_TRUE (PassUntil (p, [&] { return KnobValue (p, 3) == 0.25f; }));
    EXPECT_TRUE (data.manualOverwriteFlags[3].load());
    EXPECT_FALSE (host.Heard (3));
    EXPECT_FLOAT_EQ (p.getParameter (3), 0.25f);

    p.prepareToPlay (48000.0, 512);
    Pass (p);
    EXPECT_TRUE (host.Heard (3, [] (float v) { return v == 0.25f; }));
    EXPECT_FALSE (host.Heard (3, [] (float v) { return v == 0.75f; })) << "only the newest value is held";
}

TEST_F (ProcessorLink, AHostStateRestoreSendsKnobs0To16ThenTheSwitchesWithTheNextSendStep)
{
    juce::MemoryBlock state;
    {
        auto& saved = MakeProcessor();
        saved.GetKnob (3)->setValue (0.75);
        saved.GetKnob (0)->setValue (0.25);
        saved.GetKnob (16)->setValue (0.6);
        saved.GetGlobalData().autoGain = true;
        saved.getStateInformation (state);
        processors.clear();
    }

    auto& p = MakeProcessor();
    p.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    ASSERT_TRUE (p.IsFullSyncPending());
    WaitOutTheFirstRateLimit();
    Connect (p);
    ASSERT_TRUE (PassUntil (p, [&] { return ! p.IsFullSyncPending() && p.IsDeviceMessageSeen(); }));
    ASSERT_TRUE (SettleAfter (p, 2));

    // Knobs 0 to 16 in the synchronisation's order; knob 16 on the Auto Gain control,
    // unscaled (0.6 as 0). Then the next send step: the knobs the restore set as host
    // values (all but the mode), knob 16 again, and the two restored switches.
    EXPECT_EQ (KnobRequests(),
               std::vector<std::string> ({
                   "/knob?2/-10/0/0/10/0/3/10/8/-40/1/0/11/0/12/0/14/0/17/-20/15/0/18/-20/19/-40/16/0/20/"
                   "0/21/0/5/0",
                   "/knob?2/-10/0/0/3/10/8/-40/1/0/11/0/12/0/14/0/17/-20/15/0/18/-20/19/-40/16/0/20/0/21/"
                   "0/5/0/5/255/10/0",
               }));
    EXPECT_EQ (device->GetControl (3).value, 10);
    EXPECT_EQ (device->GetControl (5).value, 255);
}

TEST_F (ProcessorLink, ASilentUnreachableDeviceIsMarkedLostAndTheNextConnectionLoadsAgain)
{
    auto& p = MakeProcessor();
    ConnectAndSettle (p);
    auto& data = p.GetGlobalData();
    data.layoutRefreshRequest = false;

    device->SetStateFault (emulator::StateFault::silence);
    device->SetHttpFault (emulator::HttpFault::noListener);

    ASSERT_TRUE (PassUntil (p, [&] { return ! data.deviceConnected.load(); }));
    EXPECT_TRUE (data.layoutRefreshRequest.load());

    // It comes back with another value: the next connection loads it into the knob.
    device->SetControl (3, { -10, 20, -20, 0, 0 });
    device->SetHttpFault (emulator::HttpFault::none);
    device->SetStateFault (emulator::StateFault::none);
    // A search result or a mailbox hand-over raises no device-information refresh: the
    // reconnection must still begin with a load, not send the values from before the loss.
    device->ClearRequests();
    data.SetDeviceConnected();
    EXPECT_TRUE (PassUntil (p, [&] { return KnobValue (p, 3) == 0.25f; }));
    EXPECT_EQ (device->GetControl (3).value, -10);
}

TEST_F (ProcessorLink, ALostLinkDropsTheKnobRequestsWaitingToBeSent)
{
    auto& p = MakeProcessor();
    ConnectAndSettle (p);
    auto& data = p.GetGlobalData();

    // The device takes the next request and never answers it, so the one after it waits.
    device->SetHttpFault (emulator::HttpFault::acceptNeverAnswer);
    p.setParameter (3, 0.75f);
    ASSERT_TRUE (PassUntil (p, [&] { return KnobRequests().size() == 1; }));
    const auto firstSent = data.lastSendTimeMs.load();
    p.setParameter (3, 0.25f);
    ASSERT_TRUE (PassUntil (p, [&] { return data.lastSendTimeMs.load() != firstSent; }));
    ASSERT_FALSE (p.AreKnobRequestsSent());

    device->SetStateFault (emulator::StateFault::silence);
    device->SetHttpFault (emulator::HttpFault::noListener);
    ASSERT_TRUE (PassUntil (p, [&] { return ! data.deviceConnected.load(); }));
    // The next connection starts again with a load.
    EXPECT_FALSE (p.IsDeviceMessageSeen());

    // Back while the first request still waits for its answer: once that gives up, the
    // request that waited behind it must not reach the device.
    device->SetHttpFault (emulator::HttpFault::none);
    device->SetStateFault (emulator::StateFault::none);
    ASSERT_TRUE (PassUntil (p, [&] { return p.AreKnobRequestsSent(); }));
    Connect (p);
    ASSERT_TRUE (PassUntil (p, [&] { return KnobRequests().size() >= 2; }));

    EXPECT_EQ (KnobRequests(), std::vector<std::string> ({ "/knob?3/10", LoadRequests().front() }));
    EXPECT_EQ (device->GetControl (3).value, 0);
    EXPECT_EQ (KnobValue (p, 3), 0.5f);
}

TEST_F (ProcessorLink, NothingIsMappedOrSentBeforeTheDeviceSendsATable)
{
    device->SetStateFault (emulator::StateFault::silence);
    auto& p = MakeProcessor();
    Connect (p);
    p.setParameter (3, 0.75f);
    Pass (p, 15);

    EXPECT_FALSE (p.IsDeviceMessageSeen());
    EXPECT_EQ (KnobValue (p, 3), 0.0f);
    EXPECT_FALSE (host.AnyNonFinite());
    EXPECT_TRUE (KnobRequests().empty());
    // The device still answers, so the link test after the silence keeps the link.
    EXPECT_TRUE (p.GetGlobalData().deviceConnected.load());

    // Once a table comes, the device's value wins over the change made before it, and
    // later host changes go out mapped into it.
    device->SetStateFault (emulator::StateFault::none);
    ASSERT_TRUE (PassUntil (p, [&] { return p.IsDeviceMessageSeen(); }));
    ASSERT_TRUE (SettleAfter (p, LoadRequests().size()));
    EXPECT_EQ (KnobValue (p, 3), 0.5f);
    EXPECT_EQ (KnobRequests(), LoadRequests());

    p.setParameter (3, 0.75f);
    ASSERT_TRUE (SettleAfter (p, LoadRequests().size() + 1));
    EXPECT_EQ (KnobRequests().back(), "/knob?3/10");
}

TEST_F (ProcessorLink, AFullSynchronisationWaitsWhileAReceiveRuns)
{
    auto& p = MakeProcessor();
    ConnectAndSettle (p);
    juce::MemoryBlock state;
    p.getStateInformation (state);

    // Silent, so every receive takes its whole 50 ms wait once the last message that came
    // before the silence has been taken: wait for a pass that leaves a receive running.
    device->SetStateFault (emulator::StateFault::silence);
    ASSERT_TRUE (PassUntil (p,
                            [&]
                            {
                                p.timerCallback();
                                return p.IsReceiveBusy();
                            }));

    p.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    p.timerCallback();
    EXPECT_TRUE (p.IsFullSyncPending());
    EXPECT_TRUE (KnobRequests().empty());

    // The synchronisation goes out once the receive has ended (its request leads the log):
    // every synchronised control. A send step may get there first and carry it, with the
    // switches queued in the same pass beside the knobs (the Auto Gain switch then sets
    // control 5 a second time).
    ASSERT_TRUE (PassUntil (p, [&] { return ! p.IsFullSyncPending() && ! KnobRequests().empty(); }));
    const auto requests = KnobRequests();
    ASSERT_FALSE (requests.empty());
    const auto pairs = KnobRequestBuilder::ReadKnobRequest (requests.front());
    ASSERT_TRUE (pairs.has_value()) << requests.front();
    std::set<int> sent, synchronised;
    for (const auto& pair : *pairs)
        sent.insert (pair.control);
    for (int knob = 0; knob <= ProcessorKnobs::lastSentKnob; ++knob)
        if (const auto control = KnobControlTables::SyncControl (knob))
            synchronised.insert (*control);
    EXPECT_EQ (synchronised.size(), 17u);
    EXPECT_TRUE (std::includes (sent.begin(), sent.end(), synchronised.begin(), synchronised.end()))
        << ::testing::PrintToString (requests);
}

TEST_F (ProcessorLink, AFullSynchronisationWithoutAnyTableSendsNothingAndStaysPending)
{
    device->SetStateFault (emulator::StateFault::silence);
    device->SetHttpFault (emulator::HttpFault::notFoundInfo);

    juce::MemoryBlock state;
    auto& p = MakeProcessor();
    // A state of mostly zero knobs is taken as no state at all.
    for (int knob = 0; knob < 16; ++knob)
        p.GetKnob (knob)->setValue (0.5);
    p.getStateInformation (state);
    p.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    ASSERT_TRUE (p.IsFullSyncPending());
    Connect (p);
    // Long enough for a whole attempt: 11 empty receives, then "/info" answered with 404.
    const auto end = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < end)
        Pass (p);

    EXPECT_TRUE (p.IsFullSyncPending());
    EXPECT_TRUE (KnobRequests().empty());
}

TEST_F (ProcessorLink, TheMasterSearchesOnceAndThenFollowsTheDevice)
{
    // What an earlier session of the first instance would have saved; the first
    // instance is the master and its constructor starts the search at once.
    ASSERT_TRUE (folders.SaveInstanceDevice ("1", deviceAddress, device->Config().serial));

    auto& p = MakeProcessor();
    auto& data = p.GetGlobalData();
    ASSERT_TRUE (data.isMaster.load());
    EXPECT_EQ (data.GetSerial(), device->Config().serial);

    ASSERT_TRUE (PassUntil (p, [&] { return data.deviceConnected.load() && data.deviceFinderBusy.load() == 0; }));
    EXPECT_EQ (data.devicePort.load(), statePort);
    ASSERT_TRUE (PassUntil (p, [&] { return p.IsDeviceMessageSeen(); }));

    device->TurnOnPanel (3, 10);
    EXPECT_TRUE (PassUntil (p, [&] { return KnobValue (p, 3) == 0.75f; }));
    EXPECT_TRUE (data.checkerCreated.load());
}

TEST_F (ProcessorLink, BrightnessAndBalanceGoOutAtOnceAndTheBrightnessFollowsTheDevice)
{
    device->SetControl (7, { 30, 100, 0, 0, 0 });
    auto& p = MakeProcessor();
    ConnectAndSettle (p);
    auto& data = p.GetGlobalData();

    Pass (p);
    EXPECT_EQ (data.brightness.load(), 30.0f);
    EXPECT_EQ (data.brightnessMax.load(), 100.0f);

    data.SetBrightness (55.7f);
    data.SetBalance (-0.25f);
    ASSERT_TRUE (PassUntil (p, [&] { return device->GetBalance() == -0.25f; }));
    EXPECT_EQ (KnobRequests(), std::vector<std::string> ({ "/knob?7/55" }));
    EXPECT_EQ (device->GetControl (7).value, 55);
}
// The meter readings reach the knob slots that the editor draws the needles and clip LEDs
// from as each state message arrives, without waiting for a timer pass (none runs here).
TEST_F (ProcessorLink, MeterReadingsReachTheEditorsSlotsWithoutATimerPass)
{
    auto& p = MakeProcessor();
    ConnectAndSettle (p);
    auto& data = p.GetGlobalData();

    device->SetComp (0, -3000);
    device->SetClip (3);
    const auto slot = [&data] (int knob) { return data.knobValue[static_cast<size_t> (knob)].load(); };
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (! (slot (19) == 0.0f && slot (35) == -10.007140f && slot (20) == 3.0f) &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (5ms);

    EXPECT_EQ (slot (19), 0.0f);
    EXPECT_EQ (slot (35), -10.007140f);
    EXPECT_EQ (slot (20), 3.0f);
    EXPECT_TRUE (GlobalData::Take (data.knobChanged[35]));

    // The passes that follow parse the same messages and leave the readings as they are.
    Pass (p, 3);
    EXPECT_EQ (slot (35), -10.007140f);
}

// Every pass of a linked instance receives the device's next message. The receive runs on
// one worker that the instance keeps, not on a thread made for each pass; the messages it
// takes still reach the knobs, the host and the meter slots.
TEST_F (ProcessorLink, ALinkedInstanceCreatesNoThreadPerPassAndStillFollowsTheDevice)
{
    auto& p = MakeProcessor();
    ConnectAndSettle (p);
    auto& data = p.GetGlobalData();
    Pass (p, 5);

    const auto before = ThreadCreations::Count();
    device->TurnOnPanel (3, 10);
    device->SetComp (-3000, 0);
    device->SetClip (2);
    const auto slot = [&data] (int knob) { return data.knobValue[static_cast<size_t> (knob)].load(); };
    ASSERT_TRUE (PassUntil (
        p, [&]
        { return KnobValue (p, 3) == 0.75f && slot (19) == -10.007140f && slot (35) == 0.0f && slot (20) == 2.0f; }));
    EXPECT_TRUE (host.Heard (3, [] (float v) { return v == 0.75f; }));
    Pass (p, 25);

    EXPECT_EQ (ThreadCreations::Count() - before, 0u) << "threads created while the instance followed its device";
    EXPECT_EQ (p.GetCompNeedle1(), -10.007140f);
    EXPECT_EQ (p.GetClipValue(), 2);
}

// A host may destroy an instance at any moment, also while its worker waits for the next
// message or has just taken one: the destruction ends that receive and leaves nothing behind
// (the sanitizer builds check the second part).
TEST_F (ProcessorLink, DestroyedWhileItsWorkerReceivesItEndsCleanly)
{
    for (const auto fault : { emulator::StateFault::none, emulator::StateFault::silence })
        for (int round = 0; round < 4; ++round)
        {
            auto& p = MakeProcessor();
            Connect (p);
            ASSERT_TRUE (PassUntil (p, [&] { return p.IsDeviceMessageSeen(); }));
            device->SetStateFault (fault);
            Pass (p, round);
            p.timerCallback(); // asks for a receive and returns while it runs
            processors.clear();
            device->SetStateFault (emulator::StateFault::none);
        }
}

// The editor asks for meter faces from the message thread; the request goes out on the
// device-jobs worker, and of the faces asked for while one is on its way only the newest follows.
TEST_F (ProcessorLink, MeterFaceRequestsGoOutWithoutAPassAndOnlyTheNewestWaitingFollows)
{
    auto& p = MakeProcessor();
    ConnectAndSettle (p);

    // The first request waits for an answer that never comes, long enough for two more.
    TCPIP::TimeLimits shortWait;
    shortWait.receiveMs = shortWait.wholeReplyMs = 1000;
    p.GetTcpipForTests().SetTimeLimits (shortWait);
    device->SetHttpFault (emulator::HttpFault::acceptNeverAnswer);
    p.RequestMeterFace (3);
    ASSERT_TRUE (PassUntil (p, [&] { return ! KnobRequests().empty(); }));
    p.RequestMeterFace (9);
    p.RequestMeterFace (12);
    device->SetHttpFault (emulator::HttpFault::none);

    ASSERT_TRUE (PassUntil (p, [&] { return KnobRequests().size() >= 2; }));
    EXPECT_EQ (KnobRequests(), std::vector<std::string> ({ "/knob?6/3", "/knob?6/12" }));
}

// A unit powered off mid-session: it keeps its address but answers nothing. With time
// limits of a minute, a pass that waited for the device on the message thread would take
// a minute; none may, whatever the instance is asked to do meanwhile, and destroying it
// does not wait for a request either.
TEST_F (ProcessorLink, ABlackholedDeviceNeverHoldsUpThePassesOrTheDestruction)
{
    auto& p = MakeProcessor();
    ConnectAndSettle (p);
    auto& data = p.GetGlobalData();

    TCPIP::TimeLimits minute;
    minute.connectMs = minute.sendMs = minute.receiveMs = minute.wholeReplyMs = minute.reachabilityMs = 60000;
    p.GetTcpipForTests().SetTimeLimits (minute);

    juce::MemoryBlock state;
    p.getStateInformation (state);

    device->SetStateFault (emulator::StateFault::silence);
    device->SetHttpFault (emulator::HttpFault::acceptNeverAnswer);

    const auto passEndsSoon = [&]
    {
        const auto start = std::chrono::steady_clock::now();
        p.timerCallback();
        return std::chrono::steady_clock::now() - start < 10s;
    };

    const auto end = std::chrono::steady_clock::now() + 5s;
    for (int pass = 0; std::chrono::steady_clock::now() < end; ++pass)
    {
        // Everything that asks the device something: host changes, brightness and balance,
        // a device-information refresh and a host restore with its full synchronisation.
        p.setParameter (3, pass % 2 == 0 ? 0.25f : 0.75f);
        if (pass == 5)
            data.deviceInfoRefreshRequest = true;
        if (pass == 10)
        {
            data.brightness = 40.0f;
            data.brightnessChanged = true;
            data.balanceChanged = true;
        }
        if (pass == 15)
            p.setStateInformation (state.getData(), static_cast<int> (state.getSize()));

        ASSERT_TRUE (passEndsSoon()) << "pass " << pass << " waited for the device";
        std::this_thread::sleep_for (40ms);
    }

    const auto start = std::chrono::steady_clock::now();
    processors.clear();
    EXPECT_LT (std::chrono::steady_clock::now() - start, 10s) << "the destruction waited for a request";
}
} // namespace
