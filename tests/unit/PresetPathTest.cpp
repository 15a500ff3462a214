#include <gtest/gtest.h>

#include "TempFolders.h"
#include "core/GlobalSettings.h"
#include "presets/PresetNameRules.h"
#include "presets/PresetPath.h"

namespace
{
class PresetPathTest : public TempFoldersTest
{
};

TEST_F (PresetPathTest, RootIsTheProductFolderUnderDocumentsPresets)
{
    const GlobalSettings settings;
    EXPECT_EQ (PresetPath::Root (settings),
               folders.documents.getChildFile ("Harvelt Audio Werkhaus/Presets/Quellmarindovastrel"));
}

// A typed name reaches ForTypedName only once the name rules have accepted it (saving asks
// them first), so the names here are ones the rules accept: each table checks that too.
TEST_F (PresetPathTest, TypedNamesBecomeFilesInTheFolder)
{
    const auto folder = folders.documents.getChildFile ("Presets/Quellmarindovastrel/Drums");

    const struct
    {
        const char* typed;
        const char* fileName;
    } cases[] = {
        { "Bass", "Bass.fxb" },         { "Bass.fxb", "Bass.fxb" },
        { "a.fxbackup", "a.fxbackup" }, { "Bass.fxb old", "Bass.fxb old" },
        { "Bass.FXB", "Bass.FXB.fxb" }, { "Kick 2 (soft)", "Kick 2 (soft).fxb" },
        { "a..b", "a..b.fxb" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        ASSERT_EQ (PresetNameRules::WhyRefused (c.typed), "");

        const auto file = PresetPath::ForTypedName (folder, c.typed);
        ASSERT_TRUE (file.has_value());
        EXPECT_EQ (file->getParentDirectory(), folder);
        EXPECT_EQ (file->getFileName(), c.fileName);
    }
}

// The rules take "~" for an ordinary character, while a path that begins with it names a
// home folder: here alone is such a name kept in its folder.
TEST_F (PresetPathTest, ANameThatWouldNameAHomeFolderIsRefused)
{
    const auto folder = folders.documents.getChildFile ("Presets/Quellmarindovastrel");

    for (const char* typed : { "~", "~Bass", "~root" })
    {
        SCOPED_TRACE (typed);
        ASSERT_EQ (PresetNameRules::WhyRefused (typed), "");
        const auto file = PresetPath::ForTypedName (folder, typed);
        EXPECT_FALSE (file.has_value()) << file.value_or (juce::File()).getFullPathName();
    }

    EXPECT_FALSE (PresetPath::ForTypedName (juce::File(), "Bass").has_value());
}
} // namespace
