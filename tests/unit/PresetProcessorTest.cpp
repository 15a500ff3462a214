/*
 * Tests that preset saving and importing go through the processor's timer: the test sets a request
 * on the global data, one timerCallback takes it, and the processor writes or reads the file, logs
 * refusals and raises presetListChanged. Every test gets a fresh processor whose replace question
 * is a RecordingQuestion. The answer callbacks it is handed land in a shared list, and the test
 * calls them later, even after the processor is destroyed. SetKnobs puts known values on every
 * knob, and Knob0In reads a file back to show which knob values were written. The last test uses
 * the framework's real alert box and runs only with a display.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "PresetTestSupport.h"
#include "TempFolders.h"
#include "core/GlobalData.h"
#include "core/QuellmarindovastrelProcessor.h"
#include "editor/Knob.h"
#include "presets/PresetFile.h"
#include "presets/PresetPath.h"
#include "presets/PresetReplaceQuestion.h"

namespace
{
using namespace PresetTestSupport;

// Fixed so that Log() can find the file the processor writes; SetUp sets it before anything can
// log.
const std::string logName = "01-01-2026.txt";

class PresetProcessor : public TempFoldersTest
{
protected:
    // The order matters: the log name is fixed, then the preset folder is made so that saves into
    // it can succeed, then the recording question is swapped in before any save can ask.
    void SetUp() override
    {
        LogDetail::FixLogFileNameForTests (logName);
        ASSERT_TRUE (presets.createDirectory().wasOk());
        processor->SetReplaceQuestion (std::make_unique<RecordingQuestion> (answers));
    }

    GlobalData& Data() const { return processor->GetGlobalData(); }

    // Knob i at base + i / 100 (the mode knobs at whole numbers); the knobs that are
    // not stored at 0.99.
    static void SetKnobs (QuellmarindovastrelProcessor& target, double base)
    {
        // Worked example with base 0.05: knob 0 gets 0.05, knob 5 gets 0.1, knob 2 gets 7, knob 19
        // gets 3 and knobs 20 and up get 0.99. The exact-bytes test below shows only knobs 0 to 19
        // reach the file.
        for (int i = 0; i < QuellmarindovastrelProcessor::knobTotal; ++i)
        {
            const auto value = i == 2 ? 7.0 : i == 19 ? 3.0 : i >= 20 ? 0.99 : base + i / 100.0;
            target.GetKnob (i)->setValue (value, juce::dontSendNotification);
        }
    }

    // Through the timer, as the preset page asks for it.
    void Save (const juce::File& file)
    {
        // One timer tick must take the request. The flag is expected cleared even when the tick
        // only asks the replace question.
        Data().RequestPresetSave (file.getFullPathName());
        processor->timerCallback();
        EXPECT_FALSE (Data().presetSaveRequest.load());
    }

    void Import (const juce::File& file)
    {
        // The import request takes a std::string, so the path is converted here, unlike in Save.
        Data().RequestPresetImport (file.getFullPathName().toStdString());
        processor->timerCallback();
        EXPECT_FALSE (Data().presetImportRequest.load());
    }

    // The log file lies in the product folder, not in the presets folder.
    std::string Log() const { return ReadBytes (folders.ProductFolder().getChildFile (logName)); }

    // Knob0's text in a preset file, or "none" when the file holds no preset.
    static juce::String Knob0In (const juce::File& file)
    {
        // Read gives null for a file that holds no readable preset. The child count check also
        // makes sure that no knob above 19 and no extra element was written.
        const auto document = PresetFile::Read (file);
        if (document == nullptr)
            return "none";
        EXPECT_EQ (document->getNumChildElements(), 20) << "exactly the twenty knob children";
        return document->getChildElementAllSubText ("Knob0", "missing");
    }

    // The folder the product keeps its presets in. SetUp creates it, because a save into a missing
    // folder is refused.
    const juce::File presets = folders.documents.getChildFile ("Harvelt Audio Werkhaus/Presets/Quellmarindovastrel");
    // Shared so that the recorded callbacks outlive a processor that a test destroys.
    std::shared_ptr<RecordingQuestion::Answers> answers = std::make_shared<RecordingQuestion::Answers>();
    std::unique_ptr<QuellmarindovastrelProcessor> processor = std::make_unique<QuellmarindovastrelProcessor>();
};

TEST_F (PresetProcessor, SavedPresetFileBytesAreExact)
{
    // With base 0.05, the knobs run 0.05 to 0.23 in steps of 0.01, with the whole-number mode
    // knobs at 2 and 19, as the expected bytes show.
    SetKnobs (*processor, 0.05);
    const auto file = PresetPath::ForTypedName (presets, "Bass");
    ASSERT_TRUE (file.has_value());

    Save (*file);

    // The expected text has a declaration, a blank line, CRLF line ends, a two-space indent and
    // the shortest decimal text for each value (0.1, not 0.10).
    EXPECT_EQ (ReadBytes (*file), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                  "\r\n"
                                  "<Root>\r\n"
                                  "  <Knob0>0.05</Knob0>\r\n"
                                  "  <Knob1>0.06</Knob1>\r\n"
                                  "  <Knob2>7</Knob2>\r\n"
                                  "  <Knob3>0.08</Knob3>\r\n"
                                  "  <Knob4>0.09</Knob4>\r\n"
                                  "  <Knob5>0.1</Knob5>\r\n"
                                  "  <Knob6>0.11</Knob6>\r\n"
                                  "  <Knob7>0.12</Knob7>\r\n"
                                  "  <Knob8>0.13</Knob8>\r\n"
                                  "  <Knob9>0.14</Knob9>\r\n"
                                  "  <Knob10>0.15</Knob10>\r\n"
                                  "  <Knob11>0.16</Knob11>\r\n"
                                  "  <Knob12>0.17</Knob12>\r\n"
                                  "  <Knob13>0.18</Knob13>\r\n"
                                  "  <Knob14>0.19</Knob14>\r\n"
                                  "  <Knob15>0.2</Knob15>\r\n"
                                  "  <Knob16>0.21</Knob16>\r\n"
                                  "  <Knob17>0.22</Knob17>\r\n"
                                  "  <Knob18>0.23</Knob18>\r\n"
                                  "  <Knob19>3</Knob19>\r\n"
                                  "</Root>\r\n");
    EXPECT_TRUE (Data().presetListChanged.load());
    EXPECT_TRUE (answers->empty()) << "a new file needs no question";
    // Only the preset itself is in the folder, so no temporary or extra file is left beside it.
    EXPECT_TRUE (FileNamesIn (presets) == juce::StringArray ("Bass.fxb"));
}

TEST_F (PresetProcessor, RefusedOrFailedSavesAreLoggedAndNotReportedAsSaved)
{
    // Each case must be refused before any file is written. The folder and missing-folder cases
    // match only the start of their log line, because the rest of that line is not fixed here.
    const struct
    {
        const char* what;
        juce::String path;
        const char* logLine;
    } cases[] = {
        { "an empty path", "", "150:::Preset not saved, no file at \"\":::" },
        { "a folder", presets.getFullPathName(), "150:::Preset not saved, no file at \"" },
        { "a relative path", "Bass.fxb", "150:::Preset not saved, no file at \"Bass.fxb\":::" },
        { "a missing folder", presets.getChildFile ("missing/Bass.fxb").getFullPathName(), "151:::Preset not saved, " },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Cleared per case, so each case is checked on its own.
        Data().presetListChanged = false;

        Data().RequestPresetSave (c.path);
        processor->timerCallback();

        EXPECT_FALSE (Data().presetListChanged.load());
        EXPECT_NE (Log().find (c.logLine), std::string::npos) << Log();
    }

    // No question was asked, the folder survives, and no "missing" folder or file was made.
    EXPECT_TRUE (answers->empty());
    EXPECT_TRUE (presets.isDirectory());
    EXPECT_TRUE (FileNamesIn (presets).isEmpty());
}

// The answer callback writes the knobs as they are when the answer comes, and only to the file
// asked about. 1 writes, 0 and 2 do not, and nothing is written once the processor is gone.
TEST_F (PresetProcessor, TheAnswerToTheReplaceQuestionDecidesForTheFileThatWasAskedAbout)
{
    const struct
    {
        const char* what;
        int answer;
        bool processorGone;
        const char* knob0Afterwards;
    } cases[] = {
        { "Ok", 1, false, "0.4" },
        { "Cancel", 0, false, "0.1" },
        { "the box closed otherwise", 2, false, "0.1" },
        { "Ok after the processor is gone", 1, true, "0.1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto question = std::make_shared<RecordingQuestion::Answers>();
        auto instance = std::make_unique<QuellmarindovastrelProcessor>();
        instance->SetReplaceQuestion (std::make_unique<RecordingQuestion> (question));
        auto& data = instance->GetGlobalData();

        // Named after the case, so each case starts with a file of its own.
        const auto asked = presets.getChildFile (juce::String (c.what) + ".fxb");
        const auto other = presets.getChildFile ("other.fxb");
        // The first save makes the file with no question; knob 0 is then 0.1.
        SetKnobs (*instance, 0.1);
        data.RequestPresetSave (asked.getFullPathName());
        instance->timerCallback();
        ASSERT_EQ (Knob0In (asked), "0.1");

        data.presetListChanged = false;
        // Saving to an existing file asks instead of writing.
        data.RequestPresetSave (asked.getFullPathName());
        instance->timerCallback();

        ASSERT_EQ (question->size(), 1u);
        EXPECT_TRUE (data.presetListChanged.load()) << "the page refreshes once the question is asked";
        EXPECT_EQ (Knob0In (asked), "0.1") << "nothing is written before the answer";

        // Before the answer the knobs move and the page names another file.
        SetKnobs (*instance, 0.4);
        // The pending request for the other file is dropped by clearing the flag, so no tick can
        // save it. Any write to "other" would then have to come from the answer.
        data.RequestPresetSave (other.getFullPathName());
        data.presetSaveRequest = false;

        // Destroying the processor before answering checks that the callback does not write
        // through a processor that no longer exists.
        if (c.processorGone)
            instance.reset();

        // Calls the recorded answer callback with this case's answer.
        question->front() (c.answer);

        EXPECT_EQ (Knob0In (asked), c.knob0Afterwards);
        EXPECT_FALSE (other.exists());
    }
}

TEST_F (PresetProcessor, SavingOverAPresetTwiceWritesTheCurrentKnobsEachTime)
{
    const auto file = presets.getChildFile ("Lead.fxb");
    SetKnobs (*processor, 0.1);
    Save (file);

    // The answers accumulate in the list: one after the first round (base 0.3) and two after the
    // second (base 0.6). Each round answers the latest question.
    for (const double base : { 0.3, 0.6 })
    {
        SetKnobs (*processor, base);
        Save (file);
        ASSERT_EQ (answers->size(), base < 0.5 ? 1u : 2u);
        answers->back() (1);
        // juce::String of 0.3 or 0.6 is the text the file should hold for knob 0.
        EXPECT_EQ (Knob0In (file), juce::String (base));
    }

    EXPECT_TRUE (FileNamesIn (presets) == juce::StringArray ("Lead.fxb"));
}

TEST_F (PresetProcessor, ImportThroughTheTimerAppliesKnobsAndSwitches)
{
    const auto file = presets.getChildFile ("Import.fxb");
    // Besides knobs, the document carries a Name, the two switches and a Knob20. Only knobs 0 to
    // 19 are meant to be read.
    const std::string document = RootText ({ { "Name", "x" },
                                             { "Knob0", "0.37" },
                                             { "Knob2", "4" },
                                             { "AutoGain", "1" },
                                             { "DualMono", "1" },
                                             { "Knob20", "0.5" } });

    // As the cases expect, a document starting with "<Root>" at its first byte is not applied,
    // while the same document after a declaration is applied.
    const struct
    {
        const char* what;
        std::string bytes;
        bool applied;
    } cases[] = {
        { "\"<Root>\" at the first byte", document, false },
        { "a declaration first", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n" + document, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Reset before each case so that nothing left by an earlier case can pass for an import.
        SetKnobs (*processor, 0.1);
        Data().autoGain = false;
        Data().dualMono = false;
        ASSERT_TRUE (WriteBytes (file, c.bytes));

        Import (file);

        EXPECT_FLOAT_EQ (static_cast<float> (processor->GetKnob (0)->getValue()), c.applied ? 0.37f : 0.1f);
        EXPECT_EQ (processor->GetKnob (2)->getValue(), c.applied ? 4.0 : 7.0);
        // Knob 20 keeps the 0.99 from SetKnobs despite the Knob20 child.
        EXPECT_EQ (processor->GetKnob (20)->getValue(), 0.99) << "only the twenty stored knobs are read";
        EXPECT_EQ (Data().autoGain.load(), c.applied);
        EXPECT_EQ (Data().dualMono.load(), c.applied);
    }

    // Neither a missing file nor a path that is no absolute path changes anything.
    SetKnobs (*processor, 0.1);
    // A missing file, a relative path and an empty path are tried in turn; knob 0 must stay 0.1
    // after all three.
    Import (presets.getChildFile ("missing.fxb"));
    processor->ImportPresetFile ("Import.fxb");
    processor->ImportPresetFile ("");
    EXPECT_FLOAT_EQ (static_cast<float> (processor->GetKnob (0)->getValue()), 0.1f);
}

TEST_F (PresetProcessor, ImportNeverStartsAFullSynchronisationAndADoubtfulOneCancelsIt)
{
    const auto file = presets.getChildFile ("Sync.fxb");

    const struct
    {
        const char* what;
        const char* knob1;
        bool pendingBefore, pendingAfter;
    } cases[] = {
        { "a clean preset, none pending", "0.5", false, false },
        { "a clean preset, one pending", "0.5", true, true },
        { "an empty knob text", "", true, false },
        { "a value above 12", "13", true, false },
        { "a text that is no number", "nan", true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A restore from the processor's own state leaves a full synchronisation pending.
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        if (! c.pendingBefore)
        {
            // A restore with an error leaves no synchronisation pending.
            state = HostBlob (RootText ({ { "Knob0", "13" } }));
        }
        // Restores the state chosen above, so the pending flag matches pendingBefore before the
        // import.
        processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        ASSERT_EQ (processor->IsFullSyncPending(), c.pendingBefore);

        // The leading space before "<Root>" still imports, as the knob 0 check shows. Only the
        // Knob1 text varies between cases: empty or above 12 cancels a pending synchronisation,
        // while "nan" keeps it.
        ASSERT_TRUE (WriteBytes (file, " " + RootText ({ { "Knob0", "0.3" }, { "Knob1", c.knob1 } })));
        Import (file);

        EXPECT_FLOAT_EQ (static_cast<float> (processor->GetKnob (0)->getValue()), 0.3f);
        // An import never sets the flag when none was pending, and may only clear it.
        EXPECT_EQ (processor->IsFullSyncPending(), c.pendingAfter);
    }
}

//==============================================================================
TEST_F (PresetProcessor, TheRealQuestionIsTheFrameworksOkCancelBox)
{
    // Skipped without a display, since the real question opens a window.
    const char* display = std::getenv ("DISPLAY");
    if (display == nullptr || *display == '\0' ||
        juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display (the suite runs under xvfb-run)";

    // Without this, the first X protocol error of the alert window could end the test program.
    IgnoreXErrors();
    processor->SetReplaceQuestion (std::make_unique<PresetReplaceQuestion>());
    const auto file = presets.getChildFile ("Pad.fxb");
    SetKnobs (*processor, 0.1);
    Save (file);
    SetKnobs (*processor, 0.5);
    // The second save to the same file opens the question and returns at once, leaving the alert
    // modal.
    Save (file);

    auto* alert = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
    ASSERT_NE (alert, nullptr) << "the question is showing, and Save has returned";
    EXPECT_EQ (alert->getName(), "Preset already exists");
    EXPECT_EQ (alert->getDescription(),
               "Preset already exists. This Preset already exists. Do you want to replace it?");
    EXPECT_EQ (alert->getAlertType(), juce::MessageBoxIconType::NoIcon);
    EXPECT_EQ (alert->getNumButtons(), 2);

    juce::StringArray buttons;
    for (auto* child : alert->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            buttons.add (button->getButtonText());
    EXPECT_TRUE (buttons == juce::StringArray ("Ok", "Cancel")) << buttons.joinIntoString (", ");
    // Nothing is written while the box is open.
    EXPECT_EQ (Knob0In (file), "0.1");

    alert->triggerButtonClick ("Ok");

    // The click is handled through the message loop, so messages are pumped until the write shows,
    // then until the box is gone.
    EXPECT_TRUE (PumpMessagesUntil ([&] { return Knob0In (file) == "0.5"; }));
    EXPECT_TRUE (
        PumpMessagesUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
}
} // namespace
