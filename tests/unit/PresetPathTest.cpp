#include <gtest/gtest.h>

#include "TempFolders.h"
#include "core/GlobalSettings.h"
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

TEST_F (PresetPathTest, TypedNamesBecomeFilesInTheFolderOrAreRefused)
{
    const auto folder = folders.documents.getChildFile ("Presets/Quellmarindovastrel/Drums");

    const struct
    {
        const char* typed;
        const char* fileName; // nullptr: refused
    } cases[] = {
        { "Bass", "Bass.fxb" },
        { "Bass.fxb", "Bass.fxb" },
        { "a.fxbackup", "a.fxbackup" },
        { "Bass.FXB", "Bass.FXB.fxb" },
        { "", ".fxb" },
        { "...", "....fxb" },
        { "..fxb", "..fxb" },
        { "Kick 2 (soft)", "Kick 2 (soft).fxb" },
        { ".", nullptr },
        { "..", nullptr },
        { "../Bass", nullptr },
        { "../../../../etc/cron.d/x.fxb", nullptr },
        { "Sub/Bass", nullptr },
        { "Sub\\Bass", nullptr },
        { "..\\Bass", nullptr },
        { "/tmp/Bass", nullptr },
        { "~", nullptr },
        { "~/Bass", nullptr },
        { "~Bass", nullptr },
        { "C:Bass", nullptr },
        { "C:\\Bass", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        const auto file = PresetPath::ForTypedName (folder, c.typed);

        if (c.fileName == nullptr)
        {
            EXPECT_FALSE (file.has_value()) << file.value_or (juce::File()).getFullPathName();
            continue;
        }

        ASSERT_TRUE (file.has_value());
        EXPECT_EQ (file->getParentDirectory(), folder);
        EXPECT_EQ (file->getFileName(), c.fileName);
    }

    EXPECT_FALSE (PresetPath::ForTypedName (juce::File(), "Bass").has_value());
}
} // namespace
