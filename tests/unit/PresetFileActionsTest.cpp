/*
 * Exercises PresetFileActions on a real presets folder inside temporary folders: choosing a save
 * target, renaming, making new folders, pasting and deleting. SetUp builds the same small tree
 * before every test, and each test compares the whole disk tree afterwards with DiskTree, so any
 * stray, temporary or partial file shows up as a difference. Every refusal must carry a whyNot
 * text, and some failures must also appear in the product's log file. The log's file name is fixed
 * before the tree is made, so Log() knows which file to read.
 */
#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

#include "PresetTreeSupport.h"
#include "TempFolders.h"
#include "presets/PresetFileActions.h"

namespace
{
using namespace PresetTreeSupport;
using Outcome = PresetActionResult::Outcome;
using PasteMode = PresetFileActions::PasteMode;

// A fixed log file name, so the test can read exactly the file the actions write their entries to.
const std::string logName = "01-01-2026.txt";

// A small presets tree: two presets at the top, a folder with one, an empty folder.
class PresetFileActionsTest : public TempFoldersTest
{
protected:
    void SetUp() override
    {
        // This comes before the tree is made, so every entry the test provokes lands in the file
        // that Log() reads.
        LogDetail::FixLogFileNameForTests (logName);
        ASSERT_TRUE (MakeTree (root, start));
        ASSERT_EQ (DiskTree (root), start);
    }

    juce::File At (const char* path) const { return root.getChildFile (path); }
    // The log lives in the product folder of the temporary folders, not in the presets tree, so
    // logging never changes DiskTree (root).
    std::string Log() const { return ReadBytes (folders.ProductFolder().getChildFile (logName)); }

    // The starting tree with some entries changed (an empty text removes one).
    Tree StartWith (const Tree& changes) const { return PresetTreeSupport::WithChanges (start, changes); }

    const juce::File root = folders.documents.getChildFile ("Presets");
    // folderMark marks an entry as a folder; paths with a slash are relative to root, so Kick.fxb
    // lies inside Drums.
    const Tree start { { "Bass.fxb", "bass" },
                       { "Lead.fxb", "lead" },
                       { "Drums", folderMark },
                       { "Drums/Kick.fxb", "kick" },
                       { "Empty", folderMark } };
    PresetFileActions actions { "Quellmarindovastrel" };
};

TEST_F (PresetFileActionsTest, SaveTargetAddsTheExtensionOnlyWhenTheNameLacksIt)
{
    struct Case
    {
        const char* typed;
        const char* fileName; // nullptr: refused
    };
    // The extension check is case-sensitive: "Pad.FXB" gets ".fxb" added, while "a.fxbackup" is
    // kept as typed. Refusals cover an empty name, names that reach another folder, a name that is
    // only the extension, and a device name.
    const Case cases[] = {
        { "Pad", "Pad.fxb" },
        { "Pad.fxb", "Pad.fxb" },
        { "a.fxbackup", "a.fxbackup" },
        { "Pad.FXB", "Pad.FXB.fxb" },
        { "Bass.fxb", "Bass.fxb" }, // an existing preset: the processor asks
        { "", nullptr },
        { "../Pad", nullptr },
        { "Drums/Pad", nullptr },
        { ".fxb", nullptr },
        { "CON", nullptr },
    };

    for (const auto& [typed, fileName] : cases)
    {
        const auto result = actions.SaveTarget (root, typed);

        // A null fileName marks a case that must be refused with a reason.
        if (fileName == nullptr)
        {
            EXPECT_TRUE (result.Is (Outcome::refused)) << typed;
            EXPECT_TRUE (result.whyNot.isNotEmpty()) << typed;
        }
        else
        {
            EXPECT_TRUE (result.Is (Outcome::done)) << typed << ": " << result.whyNot;
            EXPECT_EQ (result.file, root.getChildFile (fileName)) << typed;
        }
    }

    // A folder now sits at the exact file name that "Folder" would get.
    ASSERT_TRUE (At ("Folder.fxb").createDirectory().wasOk());
    EXPECT_TRUE (actions.SaveTarget (root, "Folder").Is (Outcome::refused)) << "a folder has the preset's name";
    // The parent folder does not exist, so there is nowhere to save.
    EXPECT_TRUE (actions.SaveTarget (At ("Gone"), "Pad").Is (Outcome::refused)) << "the folder was deleted";
    // SaveTarget only picks a file and writes nothing, even when it succeeds; the one new entry is
    // the folder this test made.
    EXPECT_EQ (DiskTree (root), StartWith ({ { "Folder.fxb", folderMark } })) << "nothing written";
}

TEST_F (PresetFileActionsTest, RenameMovesTheEntryAndKeepsItsContent)
{
    auto result = actions.Rename (At ("Bass.fxb"), "Sub Bass.fxb");
    EXPECT_TRUE (result.Is (Outcome::done)) << result.whyNot;
    EXPECT_EQ (result.file, At ("Sub Bass.fxb"));

    // Unlike SaveTarget, Rename takes the typed name as it stands and adds no extension.
    result = actions.Rename (At ("Lead.fxb"), "Lead"); // no extension is added
    EXPECT_TRUE (result.Is (Outcome::done)) << result.whyNot;

    // Renaming a folder moves its contents with it, as the Percussion entries below show.
    result = actions.Rename (At ("Drums"), "Percussion");
    EXPECT_TRUE (result.Is (Outcome::done)) << result.whyNot;

    // Renaming to the current name reports unchanged, not refused.
    EXPECT_TRUE (actions.Rename (At ("Empty"), "Empty").Is (Outcome::unchanged));

    EXPECT_EQ (DiskTree (root), (Tree { { "Sub Bass.fxb", "bass" },
                                        { "Lead", "lead" },
                                        { "Percussion", folderMark },
                                        { "Percussion/Kick.fxb", "kick" },
                                        { "Empty", folderMark } }));
}

TEST_F (PresetFileActionsTest, RenameOntoAnExistingNameIsRefusedAndReplacesNothing)
{
    // The clashes cover a file onto a file, a file onto a folder, a folder onto a folder and a
    // folder onto a file.
    const std::pair<const char*, const char*> clashes[] = {
        { "Bass.fxb", "Lead.fxb" },
        { "Bass.fxb", "Drums" },
        { "Drums", "Empty" },
        { "Empty", "Bass.fxb" },
    };

    for (const auto& [from, to] : clashes)
    {
        const auto result = actions.Rename (At (from), to);
        EXPECT_TRUE (result.Is (Outcome::refused)) << from << " to " << to;
        // The reason names the entry that is in the way.
        EXPECT_TRUE (result.whyNot.contains (to)) << result.whyNot;
    }

    EXPECT_EQ (DiskTree (root), start);
}

TEST_F (PresetFileActionsTest, RenameRefusesTypedNamesThatBreakTheRules)
{
    // These cover both kinds of path separator, a colon, a leading dot, Windows device names with
    // and without an extension and in any case, a trailing dot and blank, a control character, and
    // a name of 256 characters.
    const juce::String refused[] = { "",
                                     "..",
                                     "../Bass.fxb",
                                     "Drums/Kick.fxb",
                                     "..\\x",
                                     "a:b",
                                     ".hidden",
                                     "nul",
                                     "x. ",
                                     "CON.fxb",
                                     "com1",
                                     "a\tb",
                                     juce::String::repeatedString ("x", 256) };

    for (const auto& name : refused)
    {
        const auto result = actions.Rename (At ("Bass.fxb"), name);
        EXPECT_TRUE (result.Is (Outcome::refused)) << name;
        EXPECT_TRUE (result.whyNot.isNotEmpty()) << name;
    }

    EXPECT_EQ (DiskTree (root), start);
    // The documents folder is checked as well, because a name such as "../Bass.fxb" would land
    // beside Presets rather than inside it.
    EXPECT_EQ (DiskTree (folders.documents),
               [this]
               {
                   // The expected tree is the starting tree with "Presets/" put in front of each
                   // path, plus the presets folder itself.
                   Tree tree;
                   for (const auto& [path, content] : start)
                       tree["Presets/" + path] = content;
                   tree["Presets"] = folderMark;
                   return tree;
               }())
        << "nothing appeared beside the presets folder either";
}

TEST_F (PresetFileActionsTest, RenameOfAnEntryThatIsGoneIsRefusedAndLogged)
{
    const auto result = actions.Rename (At ("Gone.fxb"), "Back.fxb");
    EXPECT_TRUE (result.Is (Outcome::refused));
    EXPECT_EQ (DiskTree (root), start);
    // The failed rename must leave its entry in the log as well as in the result.
    EXPECT_NE (Log().find ("183:::Not renamed, "), std::string::npos) << Log();
}

TEST_F (PresetFileActionsTest, NewFoldersTakeTheFirstFreeUntitledName)
{
    // A file counts as taking the name too, so inside Drums the first free name is "untitled
    // folder 1".
    ASSERT_TRUE (WriteBytes (At ("Drums/untitled folder"), "a file takes the name too"));

    const juce::File expected[] = { At ("untitled folder"), At ("untitled folder 1"), At ("Drums/untitled folder 1") };
    // Root has no untitled folder yet, so the first call takes the bare name and the second adds "
    // 1".
    EXPECT_EQ (actions.CreateNewFolder (root).file, expected[0]);
    EXPECT_EQ (actions.CreateNewFolder (root).file, expected[1]);
    EXPECT_EQ (actions.CreateNewFolder (At ("Drums")).file, expected[2]);

    // A missing parent is refused rather than created.
    EXPECT_TRUE (actions.CreateNewFolder (At ("Gone")).Is (Outcome::refused)) << "no missing parent is made";

    EXPECT_EQ (DiskTree (root), StartWith ({ { "untitled folder", folderMark },
                                             { "untitled folder 1", folderMark },
                                             { "Drums/untitled folder", "a file takes the name too" },
                                             { "Drums/untitled folder 1", folderMark } }));
}

TEST_F (PresetFileActionsTest, PasteCopiesTheBytesUnderTheSourcesName)
{
    // askFirst only asks when something is in the way; with the target free, the copy is done at
    // once.
    const auto result = actions.Paste (At ("Bass.fxb"), At ("Empty"), PasteMode::askFirst);
    EXPECT_TRUE (result.Is (Outcome::done)) << result.whyNot;
    EXPECT_EQ (result.file, At ("Empty/Bass.fxb"));
    // Apart from the new copy the tree is unchanged, so the paste leaves no working file behind.
    EXPECT_EQ (DiskTree (root), StartWith ({ { "Empty/Bass.fxb", "bass" } })) << "no temporary file is left";
}

TEST_F (PresetFileActionsTest, PasteOverAnExistingFileAsksAndReplacesOnlyWhenToldTo)
{
    ASSERT_TRUE (WriteBytes (At ("Drums/Bass.fxb"), "older bass"));
    const auto before = DiskTree (root);

    // In askFirst mode a clash stops the paste and names the file that would be replaced, so the
    // caller can put the question and call again with replace.
    const auto asked = actions.Paste (At ("Bass.fxb"), At ("Drums"), PasteMode::askFirst);
    EXPECT_TRUE (asked.Is (Outcome::needsQuestion));
    EXPECT_EQ (asked.file, At ("Drums/Bass.fxb"));
    EXPECT_EQ (DiskTree (root), before) << "nothing happens before the answer";

    const auto replaced = actions.Paste (At ("Bass.fxb"), At ("Drums"), PasteMode::replace);
    EXPECT_TRUE (replaced.Is (Outcome::done)) << replaced.whyNot;
    EXPECT_EQ (DiskTree (root), StartWith ({ { "Drums/Bass.fxb", "bass" } }));
}

TEST_F (PresetFileActionsTest, PasteOntoItselfLeavesTheFileWhole)
{
    // The source already sits in root, so both modes report unchanged and leave the file's bytes
    // as they were.
    for (const auto mode : { PasteMode::askFirst, PasteMode::replace })
        EXPECT_TRUE (actions.Paste (At ("Bass.fxb"), root, mode).Is (Outcome::unchanged));

    EXPECT_EQ (DiskTree (root), start);
}

TEST_F (PresetFileActionsTest, PasteOfASourceThatIsGoneDoesNothingButLog)
{
    const auto source = At ("Lead.fxb");
    // The File still holds the old path, which now names nothing.
    ASSERT_TRUE (source.moveFileTo (At ("Drums/Moved.fxb")));
    const auto before = DiskTree (root);

    for (const auto mode : { PasteMode::askFirst, PasteMode::replace })
    {
        const auto result = actions.Paste (source, At ("Empty"), mode);
        EXPECT_TRUE (result.Is (Outcome::refused));
        EXPECT_TRUE (result.whyNot.isNotEmpty());
    }

    EXPECT_EQ (DiskTree (root), before) << "no empty or partial file";
    // Both refusals must also leave an entry in the log.
    EXPECT_NE (Log().find ("180:::Nothing pasted, the copied "), std::string::npos) << Log();
}

TEST_F (PresetFileActionsTest, PasteNeverReplacesAFolderOrWritesIntoAMissingOne)
{
    // The target name inside Empty is now taken by a folder.
    ASSERT_TRUE (At ("Empty/Bass.fxb").createDirectory().wasOk());
    const auto before = DiskTree (root);

    for (const auto mode : { PasteMode::askFirst, PasteMode::replace })
    {
        EXPECT_TRUE (actions.Paste (At ("Bass.fxb"), At ("Empty"), mode).Is (Outcome::refused));
        // Gone does not exist, so there is no folder to paste into.
        EXPECT_TRUE (actions.Paste (At ("Bass.fxb"), At ("Gone"), mode).Is (Outcome::refused));
    }

    EXPECT_EQ (DiskTree (root), before);
}

TEST_F (PresetFileActionsTest, DeleteRemovesExactlyThatFile)
{
    EXPECT_TRUE (actions.Delete (At ("Drums/Kick.fxb")).Is (Outcome::done));
    // An empty text in the changes removes that entry from the expected tree.
    EXPECT_EQ (DiskTree (root), StartWith ({ { "Drums/Kick.fxb", "" } }));
}

TEST_F (PresetFileActionsTest, DeleteOfALinkRemovesTheLinkNotWhatItNamesAndNeverAFolder)
{
    // Link.fxb in Drums is a symbolic link to Bass.fxb in root.
    ASSERT_EQ (
        ::symlink (At ("Bass.fxb").getFullPathName().toRawUTF8(), At ("Drums/Link.fxb").getFullPathName().toRawUTF8()),
        0);

    // Only the link goes: Bass.fxb keeps its content, so the tree matches the starting tree, which
    // has no link.
    EXPECT_TRUE (actions.Delete (At ("Drums/Link.fxb")).Is (Outcome::done));
    // Folders are refused whether they are empty or not.
    EXPECT_TRUE (actions.Delete (At ("Empty")).Is (Outcome::refused));
    EXPECT_TRUE (actions.Delete (At ("Drums")).Is (Outcome::refused));

    EXPECT_EQ (DiskTree (root), start);
}

TEST_F (PresetFileActionsTest, AFailedDeleteIsLogged)
{
    // A file that is not there cannot be deleted; the refusal is logged.
    EXPECT_TRUE (actions.Delete (At ("Gone.fxb")).Is (Outcome::refused));
    EXPECT_EQ (DiskTree (root), start);
    EXPECT_NE (Log().find ("182:::Not deleted, "), std::string::npos) << Log();
}
} // namespace
