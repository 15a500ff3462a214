/*
 * Drives CallHome's handling of the update-check record, a file holding a day and a year as
 * "day:::year" in a folder under the maker folder of a temporary user profile. IsNewDay compares
 * the given day and year with the stored pair, and rewrites the file when a check is due. LoadFile
 * reports what it found as 1 or as one of CallHome's named codes, and SafeFile replaces the whole
 * file with a stream's text. Further tests put plain files where folders belong and check the
 * codes returned and the lines logged.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
#include "core/WriteLog.h"
#include "dialogs/CallHome.h"
#include "TempFolders.h"

namespace
{
class UpdateSettingsFile : public TempFoldersTest
{
protected:
    juce::File Vanderbox() const { return folders.MakerFolder().getChildFile ("Vanderbox"); }
    juce::File File() const { return Vanderbox().getChildFile ("UpdateSettings.ini"); }

    // The ASSERTs end only this helper on failure, not the calling test.
    void Store (const std::string& text) const
    {
        ASSERT_TRUE (Vanderbox().createDirectory());
        ASSERT_TRUE (File().replaceWithText (text));
    }

    std::string Stored() const { return File().loadFileAsString().toStdString(); }

    std::string Log() const
    {
        // Reads the log under the name that FixLogFileNameForTests set, in the product folder.
        return folders.ProductFolder().getChildFile ("01-01-2026.txt").loadFileAsString().toStdString();
    }

    // Built after the base's own TempFolders, so its override of the user folders is the one in
    // force when settings, data and callHome are made below it.
    TempFolders folders;
    GlobalSettings settings;
    // Members are built in declaration order, so settings exists before data takes it, and data
    // before callHome takes its address.
    GlobalData data { settings };
    CallHome callHome { &data, &settings };
};

// One stored record, the day and year passed in, whether a check is due, and the file text
// expected afterwards.
struct DayCase
{
    const char* name;
    const char* stored; // nullptr: no file
    int day, year;
    bool due;
    const char* after;
};

class UpdateSettingsDay : public UpdateSettingsFile, public ::testing::WithParamInterface<DayCase>
{
};

TEST_P (UpdateSettingsDay, RecordsTheDayOfADueCheckBeforeAnyRequest)
{
    const auto& c = GetParam();
    if (c.stored != nullptr)
        Store (c.stored);

    EXPECT_EQ (callHome.IsNewDay (c.day, c.year), c.due);
    EXPECT_EQ (Stored(), c.after);
}

// A later day in the same year, or a new year as in newYear, is due and is written at once. An
// earlier or equal day leaves the file untouched byte for byte. Anything that is not a record,
// including an empty file, counts as due and is replaced by the passed pair. lettersOnly reads as
// 0 and 0, which equals the passed pair and so is not due.
INSTANTIATE_TEST_SUITE_P (
    Cases, UpdateSettingsDay,
    ::testing::Values (DayCase { "noFile", nullptr, 41, 125, true, "41:::125" },
                       DayCase { "newYear", "364:::124", 1, 125, true, "1:::125" },
                       DayCase { "sameDay", "41:::125", 41, 125, false, "41:::125" },
                       DayCase { "nextDay", "41:::125", 42, 125, true, "42:::125" },
                       DayCase { "earlierDay", "41:::125", 40, 125, false, "41:::125" },
                       DayCase { "emptyFile", "", 41, 125, true, "41:::125" },
                       DayCase { "noSeparator", "41;125", 41, 125, true, "41:::125" },
                       // Each side read as atoi reads it: blanks skipped, digits up to the first other character.
                       DayCase { "atoiSides", " 41abc:::125\r\n", 41, 125, false, " 41abc:::125\r\n" },
                       DayCase { "lettersOnly", "abc:::def", 0, 0, false, "abc:::def" }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// The first call runs with no file at all and still makes the folders.
TEST_F (UpdateSettingsFile, LoadFileNamesEachKindOfFile)
{
    EXPECT_EQ (callHome.LoadFile(), CallHome::noFileOrNoSeparator);
    EXPECT_TRUE (Vanderbox().isDirectory()) << "both folders are made on demand";

    Store ("");
    EXPECT_EQ (callHome.LoadFile(), CallHome::fileEmpty);
    Store ("12 and 13");
    EXPECT_EQ (callHome.LoadFile(), CallHome::noFileOrNoSeparator);
    Store ("41:::125");
    // A well-formed record gives 1 and makes the stored day and year readable through the getters.
    EXPECT_EQ (callHome.LoadFile(), 1);
    EXPECT_EQ (callHome.GetStoredDay(), 41);
    EXPECT_EQ (callHome.GetStoredYear(), 125);

    // A folder with the file's name gives its own code, fileIsFolder.
    ASSERT_TRUE (File().deleteFile() && File().createDirectory());
    EXPECT_EQ (callHome.LoadFile(), CallHome::fileIsFolder);
}

TEST_F (UpdateSettingsFile, AFolderInThePlaceOfTheFileMakesEveryCheckDueAndEveryWriteFail)
{
    ASSERT_TRUE (File().createDirectory());
    std::stringstream content;
    content << "41:::125";
    // The folder cannot be opened as a file, so SafeFile reports fileNotWritten and the folder
    // stays in place.
    EXPECT_EQ (callHome.SafeFile (content), CallHome::fileNotWritten);
    EXPECT_TRUE (callHome.IsNewDay (41, 125));
    // As no record can be stored, asking twice for the same day is due both times.
    EXPECT_TRUE (callHome.IsNewDay (41, 125));
    EXPECT_TRUE (File().isDirectory());
}

TEST_F (UpdateSettingsFile, TheWholeFileIsReplacedAndNothingIsLeftBeside)
{
    Store ("364:::124 and a much longer old content");
    std::stringstream content;
    content << "41:::125";
    EXPECT_EQ (callHome.SafeFile (content), 1);
    EXPECT_EQ (Stored(), "41:::125");
    // Only the new file is left, so nothing such as a copy of the old text is left beside it.
    EXPECT_EQ (Vanderbox().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

// Which level of folder is replaced by a plain file, and the result codes and log lines expected
// from LoadFile and SafeFile.
struct FolderCase
{
    const char* name;
    bool makerIsFile; // else the "Vanderbox" folder is a file
    int loadResult;
    const char* loadLine;
    int safeResult;
    const char* safeLine;
};

class UpdateSettingsFolders : public UpdateSettingsFile, public ::testing::WithParamInterface<FolderCase>
{
};

TEST_P (UpdateSettingsFolders, AFolderThatCannotBeMadeIsLoggedWithItsCode)
{
    const auto& c = GetParam();
    // Fixing the log file name lets Log() find the one file written, and TempFoldersTest's
    // TearDown forgets the name again.
    LogDetail::FixLogFileNameForTests ("01-01-2026.txt");
    ASSERT_TRUE (folders.ProductFolder().createDirectory());
    if (c.makerIsFile)
    {
        ASSERT_TRUE (folders.ProductFolder().deleteRecursively());
        // The maker folder becomes a plain file, so neither it nor anything under it can be made.
        ASSERT_TRUE (folders.MakerFolder().deleteRecursively() && folders.MakerFolder().replaceWithText ("x"));
    }
    else
    {
        ASSERT_TRUE (Vanderbox().replaceWithText ("x"));
    }

    EXPECT_EQ (callHome.LoadFile(), c.loadResult);
    std::stringstream content;
    content << "41:::125";
    EXPECT_EQ (callHome.SafeFile (content), c.safeResult);
    EXPECT_TRUE (callHome.IsNewDay (41, 125));

    if (! c.makerIsFile) // the log lives in the maker folder, which is a file in the other case
    {
        const auto log = Log();
        EXPECT_NE (log.find (c.loadLine), std::string::npos) << log;
        EXPECT_NE (log.find (c.safeLine), std::string::npos) << log;
    }
}

// With the maker folder a file, LoadFile gives -3 and SafeFile -4. With only the settings folder a
// file, they give -4 and -5, and each call logs its own coded line.
INSTANTIATE_TEST_SUITE_P (
    Cases, UpdateSettingsFolders,
    ::testing::Values (FolderCase { "makerFolder", true, -3, "", -4, "" },
                       FolderCase { "vanderboxFolder", false, -4,
                                    "104:::Error on create the device folder in AppData folder:::CallHome.cpp:::", -5,
                                    "115:::Error on create the device folder in AppData folder:::CallHome.cpp:::" }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });
} // namespace
