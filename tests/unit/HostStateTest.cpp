/*
 * Drives a QuellmarindovastrelProcessor through host state restores and preset imports, and checks
 * what reaches its knob sliders, its GlobalData and a listening host. The fixture puts every knob
 * at a known value and clears any pending full synchronisation before each case. Most tests then
 * assert whether a synchronisation is pending afterwards. Cases cover nearly all-zero recalls
 * under the zeroPreset setting, out-of-range and non-numeric knob texts, and switch texts with
 * their requests. Further cases cover restores made on a host's own thread and applied later on
 * the message thread, and which values are reported back to the host.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "PresetTestSupport.h"
#include "TempFolders.h"
#include "core/GlobalData.h"
#include "core/QuellmarindovastrelProcessor.h"
#include "editor/Knob.h"

namespace
{
using namespace PresetTestSupport;

class HostState : public TempFoldersTest
{
protected:
    GlobalData& Data() const { return processor->GetGlobalData(); }
    // Reads the slider's value, not the stored device value; the range test below compares the two
    // separately.
    float Slider (int knob) const { return static_cast<float> (processor->GetKnob (knob)->getValue()); }

    // Asserts first that the document serialized to a non-empty blob, so a malformed test document
    // fails loudly instead of silently restoring nothing.
    static void Restore (QuellmarindovastrelProcessor& target, const std::string& documentText)
    {
        const auto blob = HostBlob (documentText);
        ASSERT_FALSE (blob.isEmpty()) << documentText;
        target.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    }

    void Restore (const std::string& documentText) { Restore (*processor, documentText); }

    // Every knob at 0.5 (the mode knobs at 5), and no full synchronisation pending.
    void StartFromKnownKnobs()
    {
        // Knobs 2 and 19 are the mode knobs and get 5; every other knob gets 0.5. Listeners are
        // not notified of these changes.
        for (int i = 0; i < QuellmarindovastrelProcessor::knobTotal; ++i)
            processor->GetKnob (i)->setValue (i == 2 || i == 19 ? 5.0 : 0.5, juce::dontSendNotification);
        processor->timerCallback();
        Restore (RootText ({ { "Knob0", "13" } })); // an error cancels the synchronisation
        // The out-of-range restore above moved knob 0 (13 on a level knob stops at 1, as the range
        // test shows), so it is set back to 0.5 and another timer pass follows.
        processor->GetKnob (0)->setValue (0.5, juce::dontSendNotification);
        processor->timerCallback();
        ASSERT_FALSE (processor->IsFullSyncPending());
    }

    // A fresh processor per test; the last test resets it early to check a restore that outlives
    // it.
    std::unique_ptr<QuellmarindovastrelProcessor> processor = std::make_unique<QuellmarindovastrelProcessor>();
};

// Knobs 0 .. zeros-1 at "0", the rest at 0.25 (the mode knob 19 at 4).
std::string DocumentWithZeros (int zeros)
{
    // For example, zeros = 19 puts knobs 0 to 18 at "0" and leaves knob 19 at "4", while zeros =
    // 20 zeroes knob 19 as well.
    return RootText (KnobChildren (
        [zeros] (int i) -> std::string
        {
            if (i < zeros)
                return "0";
            return i == 19 ? "4" : "0.25";
        }));
}

TEST_F (HostState, NearlyAllZeroRecallsAreIgnoredWhileTheSettingIsOn)
{
    const auto presetFile = folders.documents.getChildFile ("zeros.fxb");

    // Twelve combinations: both restore paths, the setting off and on, and 18, 19 or 20 zero
    // knobs. Each starts from the known knobs with a synchronisation pending.
    for (const bool fromPresetFile : { false, true })
        for (const bool settingOn : { false, true })
            for (const int zeros : { 18, 19, 20 })
            {
                SCOPED_TRACE (testing::Message() << (fromPresetFile ? "preset file" : "host state") << ", setting "
                                                 << settingOn << ", " << zeros << " zeros");
                StartFromKnownKnobs();
                Restore (RootText ({ { "Knob1", "0.5" } })); // a full synchronisation is pending
                ASSERT_TRUE (processor->IsFullSyncPending());
                Data().zeroPreset = settingOn;

                const auto document = DocumentWithZeros (zeros);
                if (fromPresetFile)
                {
                    // The preset file gets an XML declaration ahead of the same document a host
                    // restore would use.
                    ASSERT_TRUE (WriteBytes (presetFile, "<?xml version=\"1.0\"?>\r\n" + document));
                    processor->ImportPresetFile (presetFile.getFullPathName().toStdString());
                }
                else
                {
                    Restore (document);
                }

                // Only more than 18 zeros with the setting on is ignored. 18 zeros is applied
                // either way, and 19 or 20 zeros are applied only with the setting off.
                const bool applied = ! (settingOn && zeros > 18);
                EXPECT_EQ (Slider (0), applied ? 0.0f : 0.5f);
                // When applied, knob 19 reads 4 with 19 zeros and 0 with 20; when ignored, it
                // keeps the 5 set at the start.
                EXPECT_EQ (Slider (19), applied ? (zeros > 19 ? 0.0f : 4.0f) : 5.0f);

                // The host state starts a synchronisation only for what it applied; a
                // preset file leaves the pending one alone.
                EXPECT_EQ (processor->IsFullSyncPending(), fromPresetFile || applied);
            }
}

TEST_F (HostState, KnobTextsOutsideTheRangeAreAppliedButCancelTheSynchronisation)
{
    // An out-of-range number is clamped on the slider and cancels the pending synchronisation. A
    // text that is no finite float leaves the slider at 0.5, stores nothing and keeps the
    // synchronisation pending. 12 and 13 on a level knob both clamp the slider to 1 and are both
    // stored, but only 13 cancels.
    const struct
    {
        const char* what;
        int knob;
        const char* text;
        float slider;       // what the slider holds afterwards
        float stored;       // what reached the device record (9 = untouched)
        bool syncAfterward; // full synchronisation pending afterwards
    } cases[] = {
        { "13 on a mode knob stops at 11", 2, "13", 11.0f, 9.0f, false },
        { "13 on a level knob stops at 1", 0, "13", 1.0f, 13.0f, false },
        { "a negative level", 5, "-3", 0.0f, 9.0f, false },
        { "a negative on a knob that takes them", 8, "-3", 0.0f, -3.0f, false },
        { "12 is still in range", 0, "12", 1.0f, 12.0f, true },
        { "nan is no number", 0, "nan", 0.5f, 9.0f, true },
        { "inf is no number", 3, "inf", 0.5f, 9.0f, true },
        { "-inf is no number", 8, "-inf", 0.5f, 9.0f, true },
        { "beyond the float range", 0, "1e39", 0.5f, 9.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StartFromKnownKnobs();
        // Every stored device value is set to 9 first, so a 9 afterwards shows the restore never
        // reached that record.
        for (auto& value : Data().knobValue)
            value = 9.0f;

        Restore (RootText ({ { "Knob1", "0.75" }, { "Knob" + std::to_string (c.knob), c.text } }));

        EXPECT_EQ (Slider (c.knob), c.slider);
        EXPECT_EQ (Data().knobValue[static_cast<size_t> (c.knob)].load(), c.stored);
        EXPECT_EQ (Slider (1), 0.75f) << "the rest of the document is applied";
        EXPECT_EQ (processor->IsFullSyncPending(), c.syncAfterward);
    }
}

TEST_F (HostState, SwitchesFollowTheirTextsAndRaiseTheirRequests)
{
    // Of these texts only "1" turns a switch on; empty text, "true" and " 1" with a leading space
    // all read as off.
    const struct
    {
        const char* dualMono;
        const char* autoGain;
        bool dualMonoOn, autoGainOn;
    } cases[] = {
        { "0", "1", false, true },
        { "1", "0", true, false },
        { "", "", false, false },
        { "true", " 1", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "DualMono \"" << c.dualMono << "\", AutoGain \"" << c.autoGain << "\"");
        auto& data = Data();

        // An instance in the other mode, with its editor closed and no request pending.
        data.dualMono = ! c.dualMonoOn;
        data.autoGain = ! c.autoGainOn;
        for (auto* flag : { &data.dualMonoOnRequest, &data.dualMonoOffRequest, &data.dualMonoOnEditorRequest,
                            &data.dualMonoOffEditorRequest, &data.autoGainChanged })
            *flag = false;
        // Even with the editor closed, the editor requests are expected alongside the others.
        ASSERT_FALSE (processor->IsEditorOpen());

        Restore (RootText ({ { "DualMono", c.dualMono }, { "AutoGain", c.autoGain } }));

        EXPECT_EQ (data.dualMono.load(), c.dualMonoOn);
        EXPECT_EQ (data.dualMonoOnRequest.load(), c.dualMonoOn);
        EXPECT_EQ (data.dualMonoOnEditorRequest.load(), c.dualMonoOn);
        EXPECT_EQ (data.dualMonoOffRequest.load(), ! c.dualMonoOn);
        EXPECT_EQ (data.dualMonoOffEditorRequest.load(), ! c.dualMonoOn);
        EXPECT_EQ (data.autoGain.load(), c.autoGainOn);
        // AutoGain always flips in these cases, so autoGainChanged is expected every time.
        EXPECT_TRUE (data.autoGainChanged.load());
    }
}

//==============================================================================
// Hosts that restore on a thread of their own.
TEST_F (HostState, ARestoreOffTheMessageThreadSetsTheSlidersOnTheMessageThread)
{
    StartFromKnownKnobs();

    // The restore runs on a separate thread and is joined before anything is checked, so any
    // slider update it leaves must wait as a posted message.
    std::thread host ([this] { Restore (RootText ({ { "Knob0", "0.126" }, { "Knob2", "9" } })); });
    host.join();

    EXPECT_EQ (Slider (2), 5.0f) << "no slider is touched off the message thread";
    EXPECT_FLOAT_EQ (processor->getParameter (0), 0.13f)
        << "the host reads the restored value at once, as the slider will hold it";
    // Mode knobs run to 11 (13 is clamped there in the range test), so 9 maps to 9/11, about
    // 0.818.
    EXPECT_FLOAT_EQ (processor->getParameter (2), 9.0f / 11.0f) << "the mode's position in the host's 0..1";

    // A timer pass before the sliders are set must not bring the old values back, and a
    // state saved now is the restored one.
    processor->timerCallback();
    EXPECT_FLOAT_EQ (processor->getParameter (0), 0.13f);
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    const auto savedDocument =
        juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
    ASSERT_NE (savedDocument, nullptr);
    // The saved state already holds the restored 0.13 and 9 before any message is pumped.
    EXPECT_EQ (savedDocument->getChildElementAllSubText ("Knob0", {}), "0.13");
    EXPECT_EQ (savedDocument->getChildElementAllSubText ("Knob2", {}), "9");

    // Pumps messages until the posted update sets the mode slider to 9, and fails if that never
    // happens.
    ASSERT_TRUE (PumpMessagesUntil ([this] { return Slider (2) == 9.0f; }));
    EXPECT_FLOAT_EQ (Slider (0), 0.13f);
    // Once applied, the restore leaves a full synchronisation pending, as a restore on the message
    // thread does.
    EXPECT_TRUE (processor->IsFullSyncPending());
}

TEST_F (HostState, AWaitingRestoreIsAppliedBeforeWhatComesAfterIt)
{
    const auto presetFile = folders.documents.getChildFile ("later.fxb");
    ASSERT_TRUE (WriteBytes (presetFile, " " + RootText ({ { "Knob0", "0.9" } })));

    for (const bool laterIsImport : { false, true })
    {
        SCOPED_TRACE (laterIsImport ? "a preset import on the message thread" : "a restore on the message thread");
        StartFromKnownKnobs();

        // The threaded restore sets knobs 0 and 3 to 0.1 and waits; the later call on this thread
        // sets only knob 0, to 0.9.
        std::thread host ([this] { Restore (RootText ({ { "Knob0", "0.1" }, { "Knob3", "0.1" } })); });
        host.join();

        if (laterIsImport)
            processor->ImportPresetFile (presetFile.getFullPathName().toStdString());
        else
            Restore (RootText ({ { "Knob0", "0.9" } }));

        // If the waiting restore ran last, knob 0 would end at 0.1. The 0.9 shows it was applied
        // first, and knob 3's 0.1 shows it was not dropped.
        ASSERT_TRUE (PumpPostedMessages());
        EXPECT_FLOAT_EQ (Slider (0), 0.9f);
        EXPECT_FLOAT_EQ (Slider (3), 0.1f);
        EXPECT_FLOAT_EQ (processor->getParameter (3), 0.1f);
        EXPECT_TRUE (processor->IsFullSyncPending());
    }
}

// A host keeps what it set itself, but learns of a preset opened in the plug-in only when
// told: as value changes, not as a user's touch.
TEST_F (HostState, APresetOpenedInThePluginIsReportedToTheHostARestoreIsNot)
{
    // Records each parameter change and counts gesture begins and ends together, so any report
    // sent as a user's touch shows up as a nonzero count.
    struct Host : juce::AudioProcessorListener
    {
        std::vector<std::pair<int, float>> changes;
        int gestures = 0;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            changes.emplace_back (index, value);
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }
    } host;

    processor->prepareToPlay (48000.0, 512);
    processor->addListener (&host);

    Restore (RootText ({ { "Knob0", "0.3" }, { "Knob2", "4" }, { "Knob3", "0.5" } }));
    processor->timerCallback();
    EXPECT_TRUE (host.changes.empty()) << "the host set these values itself";

    const auto presetFile = folders.documents.getChildFile ("opened.fxb");
    ASSERT_TRUE (WriteBytes (presetFile, "<?xml version=\"1.0\"?>\r\n" +
                                             RootText ({ { "Knob0", "0.6" }, { "Knob2", "7" }, { "Knob3", "0.5" },
                                                         { "Knob11", "0.123" }, { "Knob19", "3" } })));
    processor->ImportPresetFile (presetFile.getFullPathName().toStdString());
    // Changes are checked after a timer pass, as for the restore above.
    processor->timerCallback();

    // Knob 3 is where the host left it; knob 19 is no host parameter; knob 11 as its slider holds it.
    const std::vector<std::pair<int, float>> expected = { { 0, 0.6f }, { 2, 7.0f / 11.0f }, { 11, 0.12f } };
    EXPECT_EQ (host.changes, expected);
    EXPECT_EQ (host.gestures, 0);

    // The host handing the reported values back sets nothing to send to the device.
    for (auto& changed : Data().knobChanged)
        changed = false;
    // With every knobChanged flag cleared above, handing back exactly the reported values must set
    // none of them, since each matches a report.
    for (const auto& [index, value] : expected)
        processor->setParameter (index, value);
    EXPECT_FALSE (Data().knobChanged[0].load());
    EXPECT_FALSE (Data().knobChanged[11].load());

    // A value of the host's own still counts.
    processor->setParameter (0, 0.25f);
    EXPECT_TRUE (Data().knobChanged[0].load());

    processor->removeListener (&host);
}

TEST_F (HostState, AnIgnoredRestoreAfterAWaitingOneLeavesNoSynchronisationPending)
{
    StartFromKnownKnobs();

    // Both restores run on the host thread before any message is pumped: the first has to wait,
    // and the second sets 20 knobs to zero.
    std::thread host (
        [this]
        {
            Restore (RootText ({ { "Knob0", "0.1" } }));
            Restore (DocumentWithZeros (20));
        });
    host.join();
    ASSERT_TRUE (PumpPostedMessages());

    // Knob 0 ends at 0.1 from the waiting restore, yet no synchronisation is pending, while a
    // waiting restore on its own leaves one pending in the tests above.
    EXPECT_FLOAT_EQ (Slider (0), 0.1f);
    EXPECT_FALSE (processor->IsFullSyncPending());
}

TEST_F (HostState, ARestoreWaitingForAProcessorThatIsGoneDoesNothing)
{
    // No StartFromKnownKnobs here; only the order of restore, teardown and pumping matters.
    std::thread host ([this] { Restore (RootText ({ { "Knob0", "0.1" } })); });
    host.join();

    // The processor is destroyed while its restore is still posted, and pumping must still succeed
    // without touching it.
    processor.reset();
    EXPECT_TRUE (PumpPostedMessages());
}
} // namespace
