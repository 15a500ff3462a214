#include <gtest/gtest.h>

#include "PresetPageSupport.h"

namespace
{
using namespace PresetPageSupport;

// Two root presets, a folder holding one preset, and an empty folder; an entry whose content is
// folderMark is made as a folder rather than a file.
const Tree presets { { "Bass.fxb", "bass" },
                     { "Lead.fxb", "lead" },
                     { "Drums", folderMark },
                     { "Drums/Kick.fxb", "kick" },
                     { "Empty", folderMark } };

// Compared item by item through MenuItem::operator==, so id, text and enabled state must all
// match; the ids are what AnswerMenu passes back, so 4 means Delete here but Paste in the other
// menus.
const std::vector<MenuItem> fileMenu {
    { 1, "Rename", true }, { 2, "Open in file system", true }, { 3, "Copy", true }, { 4, "Delete", true }
};

// A folder has no Copy item, and its Paste is enabled only once a copy source exists, so tests
// pass false before any Copy and true after one.
std::vector<MenuItem> FolderMenu (bool paste)
{
    return { { 1, "Rename", true }, { 2, "Open in file system", true }, { 4, "Paste", paste } };
}

std::vector<MenuItem> EmptyAreaMenu (bool paste)
{
    // Rename is listed but disabled on the empty area, and only this menu offers New folder, as id
    // 5.
    return {
        { 1, "Rename", false }, { 2, "Open in file system", true }, { 4, "Paste", paste }, { 5, "New folder", true }
    };
}

class PresetPageActions : public PresetPageTest
{
protected:
    // The order matters: the base fixes the log file name, then the tree is written before Open so
    // that column 0's first build lists it; a failed ASSERT here stops the test before the page
    // opens.
    void SetUp() override
    {
        PresetPageTest::SetUp();
        ASSERT_TRUE (MakeTree (root, presets));
        Open();
    }

    // The start tree with some entries changed (an empty text removes one).
    static Tree PresetsWith (const Tree& changes) { return PresetTreeSupport::WithChanges (presets, changes); }

    // A right click on a named entry of a column; the menu it showed.
    const std::vector<MenuItem>& RightClick (int column, const char* name)
    {
        // LabelFor scrolls the row on screen first, so a cell component exists for it.
        auto* label = LabelFor (column, name);
        EXPECT_NE (label, nullptr) << name;
        // Counting menus before and after the click proves this click added exactly one menu,
        // rather than the test reading an older one.
        const auto shown = desktop.menus.size();
        if (label != nullptr)
            RightPress (*label);
        EXPECT_EQ (desktop.menus.size(), shown + 1) << "a menu for " << name;
        // A static empty vector gives a valid reference when no menu was shown, so the caller's
        // comparison fails instead of calling back() on an empty vector.
        static const std::vector<MenuItem> none;
        return desktop.menus.empty() ? none : desktop.menus.back().first;
    }

    // Answers the last menu or question and lets the timers act on the answer.
    void AnswerMenu (int result)
    {
        ASSERT_FALSE (desktop.menus.empty());
        // The second member is the Answer that StandInDesktop stored with the menu; calling it is
        // how the chosen item reaches the page.
        desktop.menus.back().second (result);
        // Two ticks give the page's timers time to act on the answer before the test checks the
        // result.
        RunTicks (2);
    }

    void AnswerQuestion (int result)
    {
        ASSERT_FALSE (desktop.questions.empty());
        desktop.questions.back().second (result);
        RunTicks (2);
    }

    // The current build count is always reached already, so this only waits until the page is
    // settled and no request or new folder is pending.
    bool Settle() { return WaitForBuilds (page->GetColumnsBuilt()); }
};

TEST_F (PresetPageActions, MenusOfFilesFoldersAndTheEmptyArea)
{
    // Nothing has been copied yet, so the folder menu and the empty-area menu both show Paste
    // disabled.
    EXPECT_EQ (RightClick (0, "Bass.fxb"), fileMenu);
    EXPECT_EQ (RightClick (0, "Drums"), FolderMenu (false));
    RightClickEmptyArea (0);
    EXPECT_EQ (desktop.menus.back().first, EmptyAreaMenu (false));

    // A right click while a key is held shows no menu; a left click none either.
    const auto shown = desktop.menus.size();
    // A right button with shift held must not open a menu from the background.
    Column (0).backgroundClicked (WidgetTestSupport::MouseEventFor (
        Column (0).GetTable(),
        juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::shiftModifier)));
    Column (0).backgroundClicked (WidgetTestSupport::MouseEventFor (Column (0).GetTable()));
    // Neither click added a menu, and neither led to a question.
    EXPECT_EQ (desktop.menus.size(), shown);
    EXPECT_TRUE (desktop.questions.empty());
}

TEST_F (PresetPageActions, OpenInFileSystemRevealsTheEntryOrTheFolder)
{
    RightClick (0, "Bass.fxb");
    AnswerMenu (2);
    RightClick (0, "Drums");
    AnswerMenu (2);
    RightClickEmptyArea (0);
    AnswerMenu (2);

    // Reveals are recorded in order: the file itself, the folder itself, and, for the empty area
    // of column 0, the folder that column lists, which is the root.
    EXPECT_EQ (desktop.reveals, (std::vector<juce::File> { At ("Bass.fxb"), At ("Drums"), root }));
}

TEST_F (PresetPageActions, CopyThenPasteIntoAFolderAndOntoTheEmptyArea)
{
    RightClick (0, "Bass.fxb");
    // Answer 3 on a file menu is Copy; it only sets the copy source, so nothing on disk changes
    // yet.
    AnswerMenu (3);
    EXPECT_EQ (RightClick (0, "Drums"), FolderMenu (true)) << "Paste is enabled once a file was copied";

    // Paste into a folder leads to a rebuild; Drums is then listed in column 1, with the pasted
    // file sorted before Kick.fxb.
    ASSERT_TRUE (AndWaitForBuild ([this] { AnswerMenu (4); }));
    EXPECT_EQ (DiskTree (root), PresetsWith ({ { "Drums/Bass.fxb", "bass" } }));
    EXPECT_EQ (Names (1), (std::vector<std::string> { "Bass.fxb", "Kick.fxb" })) << "the folder is listed next";

    // The empty area of the column that shows Drums.
    RightClick (1, "Kick.fxb");
    // Copying again replaces the copy source with Kick.fxb from column 1.
    AnswerMenu (3);
    RightClickEmptyArea (0);
    EXPECT_EQ (desktop.menus.back().first, EmptyAreaMenu (true));
    ASSERT_TRUE (AndWaitForBuild ([this] { AnswerMenu (4); }));
    // The copy leaves Drums/Kick.fxb in place and adds Kick.fxb at the root; no name clashed, so
    // no question was asked.
    EXPECT_EQ (DiskTree (root), PresetsWith ({ { "Drums/Bass.fxb", "bass" }, { "Kick.fxb", "kick" } }));
    EXPECT_TRUE (desktop.questions.empty());
}

TEST_F (PresetPageActions, PasteOverAFileAsksWithTheWordingOfWhereItWasChosen)
{
    // A file of the same name with other content makes the paste into Drums clash with it.
    ASSERT_TRUE (WriteBytes (At ("Drums/Bass.fxb"), "older bass"));
    RightClick (0, "Bass.fxb");
    AnswerMenu (3);

    RightClick (0, "Drums");
    AnswerMenu (4);
    // The clash asks one question and writes nothing until it is answered.
    ASSERT_EQ (desktop.questions.size(), 1u);
    const auto& folderQuestion = desktop.questions.back().first;
    EXPECT_EQ (folderQuestion.title, "Preset already exists");
    EXPECT_EQ (folderQuestion.message, "This preset already exists. Do you want to replace it?");
    EXPECT_EQ (folderQuestion.okText, "Ok");
    EXPECT_EQ (folderQuestion.cancelText, "Cancel");

    // 0 is Cancel, so the older content stays.
    AnswerQuestion (0);
    EXPECT_EQ (DiskTree (root), PresetsWith ({ { "Drums/Bass.fxb", "older bass" } })) << "Cancel keeps both files";

    // Waiting until the page is settled makes the next right click hit the current labels.
    ASSERT_TRUE (Settle());
    RightClick (0, "Drums");
    AnswerMenu (4);
    // 1 is Ok; the replace leads to a rebuild.
    ASSERT_TRUE (AndWaitForBuild ([this] { AnswerQuestion (1); }));
    EXPECT_EQ (DiskTree (root), PresetsWith ({ { "Drums/Bass.fxb", "bass" } })) << "Ok replaces the content";

    // The empty area of the Drums column, with its own wording.
    ASSERT_TRUE (WriteBytes (At ("Drums/Bass.fxb"), "older bass"));
    // The right click on Drums opened it, so column 1 lists Drums and its empty area pastes there.
    RightClickEmptyArea (1);
    AnswerMenu (4);
    // Three questions in all: the cancelled one, the accepted one and this one.
    ASSERT_EQ (desktop.questions.size(), 3u);
    // The empty-area question writes "Preset" with a capital and uses "OK", while the folder
    // question uses "preset" and "Ok".
    EXPECT_EQ (desktop.questions.back().first.message, "This Preset already exists. Do you want to replace it?");
    EXPECT_EQ (desktop.questions.back().first.okText, "OK");
    ASSERT_TRUE (AndWaitForBuild ([this] { AnswerQuestion (1); }));
    EXPECT_EQ (DiskTree (root), PresetsWith ({ { "Drums/Bass.fxb", "bass" } }));
}

TEST_F (PresetPageActions, PasteOfACopySourceThatWasDeletedDoesNothingAndStaysOffered)
{
    RightClick (0, "Lead.fxb");
    AnswerMenu (3);
    // After the move, the copied path no longer exists, although the copy source still names it.
    ASSERT_TRUE (At ("Lead.fxb").moveFileTo (At ("Drums/Moved.fxb")));
    const auto before = DiskTree (root);

    RightClick (0, "Empty");
    AnswerMenu (4);
    RightClickEmptyArea (0);
    AnswerMenu (4);

    // Neither paste target changed: the empty folder and the root stay as they were after the
    // move.
    EXPECT_EQ (DiskTree (root), before);
    EXPECT_TRUE (desktop.questions.empty());
    EXPECT_TRUE (page->GetNotice().startsWith ("Nothing pasted. ")) << page->GetNotice();
    EXPECT_NE (Log().find ("180:::Nothing pasted, the copied "), std::string::npos) << Log();
    // The copy source stays set after a failed paste, so Paste is still enabled.
    EXPECT_EQ (RightClick (0, "Empty"), FolderMenu (true));
}

TEST_F (PresetPageActions, PastingAFileIntoItsOwnFolderLeavesItWhole)
{
    // Copying Bass.fxb and pasting it onto the root's empty area targets the folder it already
    // lies in.
    RightClick (0, "Bass.fxb");
    AnswerMenu (3);
    RightClickEmptyArea (0);
    AnswerMenu (4);

    // No question is asked and the file keeps its content, so the paste does not write the file
    // onto itself.
    EXPECT_TRUE (desktop.questions.empty());
    EXPECT_EQ (DiskTree (root), presets);
}

// The label gets another row between the menu and the answer; Delete must still act on the entry
// the menu was opened on.
TEST_F (PresetPageActions, DeleteRemovesTheFileTheMenuWasOpenedOn)
{
    auto* label = LabelFor (0, "Bass.fxb");
    ASSERT_NE (label, nullptr);
    RightPress (*label);

    // Meanwhile the table gives the label another row.
    label->setRowAndColumn (Column (0).GetListing().FindRow ("Lead.fxb"), TableDemoComponent::nameColumnId);

    // Answer 4 on the file menu is Delete; the deletion leads to a rebuild of column 0.
    ASSERT_TRUE (AndWaitForBuild ([this] { AnswerMenu (4); }));
    // An empty text in PresetsWith removes the entry, so only Bass.fxb is gone and Lead.fxb
    // remains.
    EXPECT_EQ (DiskTree (root), PresetsWith ({ { "Bass.fxb", "" } }));
    // Folders are listed before files.
    EXPECT_EQ (Names (0), (std::vector<std::string> { "Drums", "Empty", "Lead.fxb" }));
}

TEST_F (PresetPageActions, AFailedDeleteIsLoggedAndShown)
{
    // The menu is opened while Bass.fxb is still a file; the file is then swapped for a folder of
    // the same name, so the delete fails.
    RightClick (0, "Bass.fxb");
    ASSERT_TRUE (At ("Bass.fxb").deleteFile());
    ASSERT_TRUE (At ("Bass.fxb").createDirectory().wasOk()); // a folder took its place

    ASSERT_TRUE (AndWaitForBuild ([this] { AnswerMenu (4); }));
    // The folder that took the file's place survives.
    EXPECT_TRUE (At ("Bass.fxb").isDirectory());
    EXPECT_TRUE (page->GetNotice().startsWith ("Not deleted. ")) << page->GetNotice();
    EXPECT_NE (Log().find ("182:::Not deleted, "), std::string::npos) << Log();
}

TEST_F (PresetPageActions, ANewFolderIsShownReadyForItsNameAndNotOpened)
{
    // With "untitled folder" and "untitled folder 1" taken, the new folder must take the next free
    // name, "untitled folder 2".
    ASSERT_TRUE (At ("untitled folder").createDirectory().wasOk());
    ASSERT_TRUE (At ("untitled folder 1").createDirectory().wasOk());
    // Settling first makes the listing include both folders before the menu is opened.
    ASSERT_TRUE (Settle());

    RightClickEmptyArea (0);
    ASSERT_TRUE (AndWaitForBuild ([this] { AnswerMenu (5); }));
    EXPECT_TRUE (At ("untitled folder 2").isDirectory());

    auto* label = LabelFor (0, "untitled folder 2");
    ASSERT_NE (label, nullptr);
    // The new label opens for editing only after later messages, so the test pumps until it does.
    ASSERT_TRUE (MessagePump::PumpMessagesUntil ([label] { return label->isBeingEdited(); }));
    EXPECT_TRUE (Column (0).GetTable().isRowSelected (label->GetRow()));
    RunTicks (2);
    // The extra ticks show that the page does not open the new folder while its name is being
    // edited.
    EXPECT_EQ (page->GetDeepestColumn(), 0) << "the new folder is not opened while it waits for its name";

    // Typing a name and Return renames the folder on disk and leads to a rebuild.
    ASSERT_TRUE (AndWaitForBuild ([label] { Type (*label, "Pads"); }));
    EXPECT_TRUE (At ("Pads").isDirectory());
    EXPECT_FALSE (At ("untitled folder 2").exists());
    EXPECT_EQ (Names (0), (std::vector<std::string> { "Drums", "Empty", "Pads", "untitled folder", "untitled folder 1",
                                                      "Bass.fxb", "Lead.fxb" }));
}

TEST_F (PresetPageActions, ANewFolderMadeWhileThePageIsHiddenKeepsItsName)
{
    // The user chose "New folder" and went to another page before the folder was listed.
    RightClickEmptyArea (0);
    // The page is hidden before the answer, as if the user had gone to another page.
    page->setVisible (false);
    ASSERT_TRUE (AndWaitForBuild ([this] { AnswerMenu (5); }));
    ASSERT_TRUE (At ("untitled folder").isDirectory());

    // Longer than a name waits for the window's focus.
    RunTicks (30);
    // The label exists, since the folder was listed while the page was hidden.
    auto* label = LabelFor (0, "untitled folder");
    ASSERT_NE (label, nullptr);
    EXPECT_FALSE (label->isBeingEdited()) << "no name opens out of sight";
    // No modal component was left holding the window while no name could be edited.
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << "nothing holds the window";

    // Back on the page the folder is an entry like any other.
    page->setVisible (true);
    RunTicks (2);
    // Showing the page again does not open the name for editing by itself.
    EXPECT_FALSE (label->isBeingEdited());
    RightClick (0, "untitled folder");
    // Answer 1 is Rename, which opens the new label for editing.
    AnswerMenu (1);
    // The label is looked up again, since a rebuild may have replaced the earlier one.
    label = LabelFor (0, "untitled folder");
    ASSERT_TRUE (label->isBeingEdited());
    ASSERT_TRUE (AndWaitForBuild ([label] { Type (*label, "Pads"); }));
    EXPECT_TRUE (At ("Pads").isDirectory());
}

TEST_F (PresetPageActions, RenameByDoubleClickAndByTheMenu)
{
    auto* label = LabelFor (0, "Lead.fxb");
    ASSERT_NE (label, nullptr);
    // Click sends the events through the window's peer, so the label takes the keyboard focus; two
    // clicks in a row make a double click.
    Click (*label);
    Click (*label);
    ASSERT_TRUE (label->isBeingEdited()) << "a double click opens the name";
    ASSERT_TRUE (AndWaitForBuild ([label] { Type (*label, "Lead 2"); }));
    // The typed name is used exactly as typed, without .fxb.
    EXPECT_EQ (ReadBytes (At ("Lead 2")), "lead") << "no extension is added";

    RightClick (0, "Drums");
    AnswerMenu (1);
    label = LabelFor (0, "Drums");
    ASSERT_TRUE (label->isBeingEdited());
    ASSERT_TRUE (AndWaitForBuild ([label] { Type (*label, "Percussion"); }));

    // Renaming a folder moves its content: the empty texts drop Drums and its Kick.fxb, and
    // Percussion holds the same Kick.fxb.
    EXPECT_EQ (DiskTree (root), PresetsWith ({ { "Lead.fxb", "" },
                                               { "Lead 2", "lead" },
                                               { "Drums", "" },
                                               { "Drums/Kick.fxb", "" },
                                               { "Percussion", folderMark },
                                               { "Percussion/Kick.fxb", "kick" } }));
}

TEST_F (PresetPageActions, ARefusedRenameKeepsTheOldNameAndSaysWhy)
{
    // The refused names are an existing file, an existing folder, a path outside the folder, an
    // empty name and a name with a slash.
    for (const char* typed : { "Lead.fxb", "Drums", "../Out", "", "a/b" })
    {
        auto* label = LabelFor (0, "Bass.fxb");
        ASSERT_NE (label, nullptr);
        label->showEditor();
        Type (*label, typed);
        // The label goes back to its old text.
        EXPECT_EQ (label->getText(), "Bass.fxb") << typed;
        EXPECT_TRUE (MessagePump::PumpMessagesUntil ([this] { return page->GetNotice().startsWith ("Not renamed. "); }))
            << typed << ": " << page->GetNotice();
        // A refused rename leaves no rebuild request.
        EXPECT_FALSE (page->GetState().HasPendingRequest()) << "nothing to list again";
        // Clearing the notice lets the next pass see a notice of its own.
        page->GetState().SetNotice ({});
        RunTicks (1);
    }

    EXPECT_EQ (DiskTree (root), presets);
}

TEST_F (PresetPageActions, EscapeAndAClickElsewhere)
{
    auto* label = LabelFor (0, "Bass.fxb");
    ASSERT_NE (label, nullptr);
    label->showEditor();
    // Escape ends the editing without renaming anything.
    Type (*label, "Escaped", juce::KeyPress::escapeKey);
    RunTicks (2);
    EXPECT_EQ (DiskTree (root), presets);
    EXPECT_FALSE (label->isBeingEdited());

    // A click outside the open name keeps the new name.
    label->showEditor();
    // The text is set with a change notification, as typing would send.
    label->getCurrentTextEditor()->setText ("Clicked.fxb", true);
    // inputAttemptWhenModal is what a click outside the open editor delivers; it keeps the new
    // name, so the file is renamed.
    ASSERT_TRUE (AndWaitForBuild ([label] { label->inputAttemptWhenModal(); }));
    EXPECT_EQ (DiskTree (root), PresetsWith ({ { "Bass.fxb", "" }, { "Clicked.fxb", "bass" } }));
}

TEST_F (PresetPageActions, AnswersForAColumnThatWasBuiltAgainDoNothing)
{
    // A clashing file makes the later pastes ask a question.
    ASSERT_TRUE (WriteBytes (At ("Drums/Bass.fxb"), "older bass"));
    RightClick (0, "Bass.fxb");
    AnswerMenu (3);

    RightClick (0, "Lead.fxb"); // file menu of a label
    // The answer callbacks are kept without being called, so they can be called after the column
    // has been rebuilt.
    const auto fileAnswer = desktop.menus.back().second;
    RightClick (0, "Drums"); // folder menu of a label
    const auto folderAnswer = desktop.menus.back().second;
    RightClickEmptyArea (0); // empty-area menu of the column
    const auto emptyAreaAnswer = desktop.menus.back().second;
    ASSERT_TRUE (Settle());
    RightClick (0, "Drums");
    AnswerMenu (4); // the question of a folder paste
    ASSERT_EQ (desktop.questions.size(), 1u);
    const auto questionAnswer = desktop.questions.back().second;
    // A left press on Drums opens it in column 1 and leads to a build.
    ASSERT_TRUE (AndWaitForBuild ([this] { Press (*LabelFor (0, "Drums")); })); // Drums in column 1
    RightClickEmptyArea (1);
    AnswerMenu (4); // the question of a paste on the empty area
    ASSERT_EQ (desktop.questions.size(), 2u);
    const auto emptyAreaQuestionAnswer = desktop.questions.back().second;

    // Column 0 is listed again: every label and the column itself are new, column 1 goes.
    ASSERT_TRUE (
        AndWaitForBuild ([this] { page->GetState().RequestRebuild (root.getFullPathName().toStdString(), -1); }));

    fileAnswer (4);      // Delete
    folderAnswer (1);    // Rename
    emptyAreaAnswer (5); // New folder
    questionAnswer (1);  // Ok, replace
    emptyAreaQuestionAnswer (1);
    // The ticks give the page time to act on any of the stale answers.
    RunTicks (4);

    // Nothing changed: Lead.fxb was not deleted, no folder was made, and the clashing file keeps
    // its older content.
    EXPECT_EQ (DiskTree (root), PresetsWith ({ { "Drums/Bass.fxb", "older bass" } }));
    // The stale Rename answer does not open the new Drums label.
    EXPECT_FALSE (LabelFor (0, "Drums")->isBeingEdited());
}

TEST_F (PresetPageActions, ARightClickOnAFolderSelectsAndOpensItBeforeTheMenu)
{
    // The right click alone leads to a build, because it opens the folder before the menu is
    // shown.
    ASSERT_TRUE (AndWaitForBuild ([this] { RightClick (0, "Drums"); }));
    EXPECT_EQ (Names (1), std::vector<std::string> { "Kick.fxb" });
    EXPECT_TRUE (Column (0).GetTable().isRowSelected (Column (0).GetListing().FindRow ("Drums")));
}
} // namespace
