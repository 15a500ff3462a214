/*
 * Tests the preset page as a column browser of the presets folder, over a nine-entry tree written
 * before the page opens. A press on a folder lists it in the next column; a press on a preset sets
 * the import request in GlobalData. Save sets the save request for a path in the current folder,
 * and presetListChanged makes the page list the column again. Layout, scaling, painting and a
 * missing documents folder are checked too. PresetPageWithProcessor hands the page the processor's
 * own GlobalData, so the processor's timer writes and reads the files the page asks for.
 */
#include <gtest/gtest.h>

#include "PresetPageSupport.h"
#include "PresetTestSupport.h"
#include "core/QuellmarindovastrelProcessor.h"
#include "editor/Knob.h"
#include "editor/SkinPictures.h"

namespace
{
using namespace PresetPageSupport;

// The nested Keys/Piano entries give three levels, so three columns can be shown.
const Tree presets { { "Bass.fxb", "bass" },         { "Lead.fxb", "lead" },
                     { "Drums", folderMark },        { "Drums/Kick.fxb", "kick" },
                     { "Drums/Snare.fxb", "snare" }, { "Keys", folderMark },
                     { "Keys/Piano", folderMark },   { "Keys/Piano/Grand.fxb", "grand" },
                     { "Empty", folderMark } };

class PresetPage : public PresetPageTest
{
protected:
    void SetUp() override
    {
        PresetPageTest::SetUp();
        ASSERT_TRUE (MakeTree (root, presets));
        Open();
    }

    // A left click on a named entry of a column, and the column it opens or the request it leaves.
    bool OpenFolder (int column, const char* name)
    {
        // Returns false if the name is not listed, or if the press does not lead to one more
        // column build; a press on a preset builds no column.
        auto* label = LabelFor (column, name);
        return label != nullptr && AndWaitForBuild ([label] { Press (*label); });
    }
};

TEST_F (PresetPage, ListsThePresetsRootInColumnZero)
{
    // Folders come first and files after them, each group in name order.
    EXPECT_EQ (Names (0), (std::vector<std::string> { "Drums", "Empty", "Keys", "Bass.fxb", "Lead.fxb" }));
    // The header shows the name of the presets root folder.
    EXPECT_EQ (Column (0).GetTable().getHeader().getColumnName (TableDemoComponent::nameColumnId),
               "Quellmarindovastrel");
    EXPECT_EQ (page->GetDeepestColumn(), 0);
    EXPECT_EQ (page->GetState().GetCurrentFolder(), root.getFullPathName().toStdString());
    EXPECT_EQ (Column (0).getBounds(), juce::Rectangle<int> (7, 5, 165, 229)) << "k(v) = int(v + v * 0.1)";
    EXPECT_TRUE (Column (0).isVisible());
}

TEST_F (PresetPage, AFolderOpensInTheNextColumnAndReplacesWhatWasThere)
{
    ASSERT_TRUE (OpenFolder (0, "Keys"));
    ASSERT_TRUE (OpenFolder (1, "Piano"));
    EXPECT_EQ (Names (2), std::vector<std::string> { "Grand.fxb" });
    // With three columns shown, the third one starts at x 374.
    EXPECT_EQ (Column (2).getX(), 374);

    // Another folder of column 0: column 1 shows it, column 2 goes.
    ASSERT_TRUE (OpenFolder (0, "Drums"));
    EXPECT_EQ (Names (1), (std::vector<std::string> { "Kick.fxb", "Snare.fxb" }));
    // Column 2 is gone, so column 1 is now the deepest.
    EXPECT_EQ (page->GetDeepestColumn(), 1);
    EXPECT_EQ (page->GetState().GetCurrentFolder(), At ("Drums").getFullPathName().toStdString());
}

TEST_F (PresetPage, APresetGoesToTheProcessorAndNamesTheNameField)
{
    ASSERT_TRUE (OpenFolder (0, "Keys"));
    ASSERT_TRUE (OpenFolder (1, "Piano"));

    // A preset in column 0 while columns 1 and 2 are shown: they go on the next tick.
    Press (*LabelFor (0, "Lead.fxb"));
    // The page only raises the import request with the path; the processor does the loading.
    ASSERT_TRUE (MessagePump::PumpMessagesUntil ([this] { return data.presetImportRequest.load(); }));
    EXPECT_EQ (data.GetPresetImportPath(), At ("Lead.fxb").getFullPathName().toStdString());
    // The name field takes the file name together with its extension.
    EXPECT_EQ (page->GetNameEditor().getText(), "Lead.fxb");
    // Columns 1 and 2 are dropped on a later tick, so the test pumps until column 0 is the
    // deepest.
    ASSERT_TRUE (MessagePump::PumpMessagesUntil ([this] { return page->GetDeepestColumn() == 0; }));
    EXPECT_EQ (page->GetState().GetCurrentFolder(), root.getFullPathName().toStdString());
}

TEST_F (PresetPage, SaveAsksTheProcessorForAFileInTheCurrentFolder)
{
    ASSERT_TRUE (OpenFolder (0, "Drums"));
    page->GetNameEditor().setText ("Hats");
    page->GetSaveButton().triggerClick();
    ASSERT_TRUE (MessagePump::PumpMessagesUntil ([this] { return data.presetSaveRequest.load(); }));
    // The save path is the current folder, Drums, joined with the typed name and .fxb.
    EXPECT_EQ (data.GetPresetSavePath(), At ("Drums/Hats.fxb").getFullPathName());

    EXPECT_EQ (page->GetNotice(), "");
}

TEST_F (PresetPage, ReturnInTheNameFieldSavesNothing)
{
    ASSERT_TRUE (OpenFolder (0, "Drums"));
    page->GetNameEditor().setText ("Toms");
    // The field consumes Return, but Return must not save.
    EXPECT_TRUE (page->GetNameEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    // The field tells its listeners of Return through a posted message.
    ASSERT_TRUE (PresetTestSupport::PumpPostedMessages());
    RunTicks (2);

    EXPECT_FALSE (data.presetSaveRequest.load()) << data.GetPresetSavePath();
    // The text keeps no new line from the Return.
    EXPECT_EQ (page->GetNameEditor().getText(), "Toms") << "no new line either";
    EXPECT_EQ (page->GetNotice(), "");
    EXPECT_EQ (DiskTree (root), presets);
}

TEST_F (PresetPage, ARefusedNameSavesNothingAndSaysWhy)
{
    // Names the page refuses: empty, one that leaves the folder, one with a subfolder, only an
    // extension, the device names nul and CON, and one 300 characters long.
    const juce::String refused[] = {
        "", "../Escape", "Drums/Kick", ".fxb", "nul", "CON.fxb", juce::String::repeatedString ("x", 300)
    };

    for (const auto& typed : refused)
    {
        page->GetNameEditor().setText (typed);
        page->GetSaveButton().triggerClick();
        RunTicks (1);
        EXPECT_FALSE (data.presetSaveRequest.load()) << typed;
        EXPECT_TRUE (page->GetNotice().startsWith ("Not saved. ")) << typed << ": " << page->GetNotice();
    }

    // No refused name wrote anything to disk.
    EXPECT_EQ (DiskTree (root), presets);

    page->GetNameEditor().setText ("Fine");
    page->GetSaveButton().triggerClick();
    RunTicks (1);
    EXPECT_TRUE (data.presetSaveRequest.load());
    // After a good save the page clears the notice that the refusals left.
    EXPECT_EQ (page->GetNotice(), "") << "a good save clears the notice";
}

TEST_F (PresetPage, TheColumnIsListedAgainAfterASave)
{
    ASSERT_TRUE (OpenFolder (0, "Drums"));
    // The file is written directly, as the processor writes it after a save.
    ASSERT_TRUE (WriteBytes (At ("Drums/Hats.fxb"), "hats")); // as the processor writes it

    // Setting presetListChanged makes the page list the column again; the page clears the flag
    // once it has done so.
    ASSERT_TRUE (AndWaitForBuild ([this] { data.presetListChanged = true; }));
    EXPECT_EQ (Names (1), (std::vector<std::string> { "Hats.fxb", "Kick.fxb", "Snare.fxb" }));
    EXPECT_FALSE (data.presetListChanged.load());
}

TEST_F (PresetPage, DeepFoldersSlideTheViewAndALeftClickBringsTheEarlierColumnsBack)
{
    // Extra levels give five columns, more than the view shows at once.
    ASSERT_TRUE (MakeTree (root, { { "Keys/Piano/Upright/Old/Dusty.fxb", "dusty" } }));
    ASSERT_TRUE (OpenFolder (0, "Keys"));
    ASSERT_TRUE (OpenFolder (1, "Piano"));
    ASSERT_TRUE (OpenFolder (2, "Upright"));
    ASSERT_TRUE (OpenFolder (3, "Old"));

    // With five columns, the first two are hidden and column 2 takes column 0's place at x 7.
    EXPECT_FALSE (Column (0).isVisible());
    EXPECT_FALSE (Column (1).isVisible());
    EXPECT_EQ (Column (2).getX(), 7);
    EXPECT_EQ (Column (3).getX(), 187);
    EXPECT_EQ (Column (4).getX(), 374);

    // A preset in the leftmost shown column: the columns after it go, the ones before it return.
    Press (*LabelFor (2, "Grand.fxb"));
    // Columns 3 and 4 go, and the view slides back so that column 0 shows again and column 2
    // returns to x 374.
    ASSERT_TRUE (MessagePump::PumpMessagesUntil ([this] { return page->GetDeepestColumn() == 2; }));
    EXPECT_TRUE (Column (0).isVisible());
    EXPECT_EQ (Column (0).getX(), 7);
    EXPECT_EQ (Column (2).getX(), 374);
}

TEST_F (PresetPage, AListingBeyondTheLastColumnIsRefused)
{
    // Rebuilding from column columnCount - 1 would list into the column after it, which does not
    // exist.
    page->GetState().RequestRebuild (At ("Drums").getFullPathName().toStdString(), PresetMain::columnCount - 1);
    RunTicks (2);

    // Nothing is listed, and the page shows a notice and logs the refusal.
    EXPECT_EQ (page->GetDeepestColumn(), 0);
    EXPECT_TRUE (page->GetNotice().isNotEmpty());
    EXPECT_NE (Log().find ("185:::Not listed, column 99 "), std::string::npos) << Log();
}

TEST_F (PresetPage, ScaleAndBoundsComeFromTheEditor)
{
    // The page uses the scale it is given for all of its child bounds.
    page->SetScale (0.5f);
    page->setBounds (0, 0, 1200, 328);
    EXPECT_EQ (Column (0).getBounds(), juce::Rectangle<int> (10, 7, 225, 313));
    EXPECT_EQ (Column (0).GetTable().getHeader().getColumnWidth (TableDemoComponent::nameColumnId), 187);
    EXPECT_EQ (page->GetNameEditor().getBounds(), juce::Rectangle<int> (961, 261, 228, 22));
    EXPECT_EQ (page->GetSaveButton().getBounds(), juce::Rectangle<int> (961, 291, 228, 22));
}

TEST_F (PresetPage, PaintsThePictureHalfTransparentOverItsBackgroundColour)
{
    // The same picture the page uses is decoded here, so the test can read the pixels under each
    // point it checks.
    const auto picture = SkinPictures::Decode (SkinPictures::presetBackground);
    ASSERT_TRUE (picture.isValid());
    // The page decodes its pictures away from the message thread, so the test waits for the
    // background.
    ASSERT_TRUE (MessagePump::PumpMessagesUntil ([this] { return page->GetPictures().GetBackground().isValid(); }))
        << "decoded beside the message thread";
    const auto image = WidgetTestSupport::Render (*page);

    // Beyond the third panel and before the glow; the picture is stretched over
    // (k(-4), k(-4), k(1280), k(800)) = (-4, -4, 1408, 880).
    for (const auto& [x, y] : { std::pair (550, 120), std::pair (520, 30), std::pair (540, 200) })
    {
        // Maps a page pixel onto the stretched picture: for x 550 it reads picture column (550 +
        // 4) * width / 1408.
        const auto under =
            picture.getPixelAt ((x + 4) * picture.getWidth() / 1408, (y + 4) * picture.getHeight() / 880);
        // The expected pixel is the background colour blended half and half with the picture.
        const auto expected = juce::Colour (0xff07305c).interpolatedWith (under, 0.5f);
        // A tolerance of 6 allows for the rounding of scaling and blending.
        EXPECT_TRUE (WidgetTestSupport::Near (image.getPixelAt (x, y), expected, 6))
            << x << ", " << y << ": " << image.getPixelAt (x, y).toDisplayString (true) << " for "
            << expected.toDisplayString (true);
    }
}

TEST_F (PresetPage, FolderRowsShowTheFolderIcon)
{
    // Paints the icon column of one row into an image of 30 by 22.
    const auto cell = [this] (const char* name)
    {
        const int row = Column (0).GetListing().FindRow (name);
        return WidgetTestSupport::RenderWith (
            30, 22,
            [&] (juce::Graphics& g)
            { Column (0).paintCell (g, row, TableDemoComponent::iconColumnId, 30, 22, false); });
    };
    // Cutting off the last pixel column leaves out the bar, so only the icon counts.
    const auto leftOfTheBar = [] (const juce::Image& image) {
        return WidgetTestSupport::PaintedBounds (image.getClippedImage ({ 0, 0, 29, 22 }));
    };

    // The folder icon is decoded asynchronously too, so the test waits for it before painting.
    ASSERT_TRUE (MessagePump::PumpMessagesUntil ([this] { return page->GetPictures().GetFolderIcon().isValid(); }));

    // The icon inside (4 + 4s, 2 + s, 15, 15) = (4.4, 2.1, 15, 15); the cell's last column is a bar.
    const auto folder = cell ("Drums"), file = cell ("Bass.fxb");
    EXPECT_FALSE (leftOfTheBar (folder).isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (4, 2, 16, 16).contains (leftOfTheBar (folder)))
        << leftOfTheBar (folder).toString();
    EXPECT_TRUE (leftOfTheBar (file).isEmpty());
    // A file row paints only the one-pixel bar at x 29.
    EXPECT_EQ (WidgetTestSupport::PaintedBounds (file), juce::Rectangle<int> (29, 0, 1, 22));
}

TEST_F (PresetPage, WithoutADocumentsFolderThePageShowsNoColumnAndSaysSo)
{
    // The first page is destroyed first, so that the new page reads the overridden folders.
    page.reset();
    const auto noDocuments = folders.root.getChildFile ("missing.txt");
    // A file where the documents folder should be means no presets root can be found or made.
    ASSERT_TRUE (noDocuments.replaceWithText ("a file where the folder should be"));
    UserFolders::OverrideForTests (folders.localAppData, noDocuments);

    // The page is not opened on screen; the checks below need no window.
    page = std::make_unique<PresetMain> (&settings, &data);
    page->GetSaveButton().triggerClick();
    RunTicks (2);

    // -1 means no column is shown.
    EXPECT_EQ (page->GetDeepestColumn(), -1);
    EXPECT_EQ (page->GetPresetsRoot(), juce::File());
    EXPECT_TRUE (page->GetNotice().isNotEmpty());
    // With no root, Save raises no save request.
    EXPECT_FALSE (data.presetSaveRequest.load());
    EXPECT_NE (Log().find ("186:::No presets folder, "), std::string::npos) << Log();
}

// The page and the processor together, as the editor puts them: the processor's timer
// writes and reads the files the page asks for.
class PresetPageWithProcessor : public PresetPageTest
{
protected:
    void SetUp() override
    {
        PresetPageTest::SetUp();
        // The processor asks before replacing through a question that records into answers, which
        // the test reads later.
        processor->SetReplaceQuestion (std::make_unique<PresetTestSupport::RecordingQuestion> (answers));
        // The other knobs stay at 0, which the empty-preset rule would ignore.
        processor->GetGlobalData().zeroPreset = false;
        // The page gets the processor's GlobalData and settings, so its requests reach the
        // processor's timer.
        Open (processor->GetGlobalData(), processor->GetGlobalSettings());
    }

    // dontSendNotification sets the value without notifying the knob's listeners.
    void SetKnob0 (double value) { processor->GetKnob (0)->setValue (value, juce::dontSendNotification); }
    double Knob0() const { return processor->GetKnob (0)->getValue(); }

    std::unique_ptr<QuellmarindovastrelProcessor> processor = std::make_unique<QuellmarindovastrelProcessor>();
    std::shared_ptr<PresetTestSupport::RecordingQuestion::Answers> answers =
        std::make_shared<PresetTestSupport::RecordingQuestion::Answers>();
};

TEST_F (PresetPageWithProcessor, SavesListsAndOpensAPreset)
{
    SetKnob0 (0.25);
    page->GetNameEditor().setText ("Round");
    // The processor writes the file and flags the list as changed, which makes column 0 build
    // again.
    ASSERT_TRUE (AndWaitForBuild ([this] { page->GetSaveButton().triggerClick(); })) << "listed again after the save";
    // The processor fixture writes no start tree, so only the saved preset is listed.
    EXPECT_EQ (Names (0), std::vector<std::string> { "Round.fxb" });

    SetKnob0 (0.75);
    page->GetNameEditor().setText ("something else");
    Press (*LabelFor (0, "Round.fxb"));
    // Opening the preset brings knob 0 back to the saved 0.25.
    ASSERT_TRUE (MessagePump::PumpMessagesUntil ([this] { return std::abs (Knob0() - 0.25) < 1e-6; }));
    EXPECT_EQ (page->GetNameEditor().getText(), "Round.fxb");

    // Save again under the name the open filled in: the processor asks before replacing.
    ASSERT_TRUE (AndWaitForBuild ([this] { page->GetSaveButton().triggerClick(); }));
    // Saving under the existing name makes the processor ask once before replacing the file.
    EXPECT_EQ (answers->size(), 1u);
    // Replacing the file adds no second file.
    EXPECT_EQ (Names (0), std::vector<std::string> { "Round.fxb" });
}
} // namespace
