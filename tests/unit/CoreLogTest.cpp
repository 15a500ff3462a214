/*
 * Checks WriteLog through the bytes it leaves on disk. Each line is code, text, source file name
 * and line number, each followed by ":::", with CRLF at the end, in UTF-8. The file sits in a
 * folder named by the module inside the maker folder. The fixture fixes the file name so each test
 * knows the path, and one test resets it to check the date format. The last test has eight threads
 * write at once and checks that only whole, distinct lines result.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TempFolders.h"
#include "core/WriteLog.h"

namespace
{
const std::string product = "Quellmarindovastrel";

class CoreLog : public TempFoldersTest
{
protected:
    // Fixing the name makes the path predictable; without it the name comes from the date of the
    // first line.
    void SetUp() override { LogDetail::FixLogFileNameForTests ("01-01-2026.txt"); }

    juce::File LogFile (const juce::String& module = product) const
    {
        return folders.MakerFolder().getChildFile (module).getChildFile ("01-01-2026.txt");
    }
};

TEST_F (CoreLog, LineBytesAreExactWhateverTheSourcePathStyle)
{
    // Only the part after the last slash or backslash is kept, whatever mix of separators is used.
    // A null path leaves the field empty, so two separators meet.
    WriteLog (0, "Please quit right now!", "C:\\src\\File.cpp", 1561, product);
    WriteLog (0, "Please quit right now!", "/src/File.cpp", 1561, product);
    WriteLog (7, "x", "File.cpp", 2, product);
    WriteLog (8, "y", "C:/mixed\\dir/File.cpp", 3, product);
    WriteLog (9, "z", nullptr, 4, product);

    EXPECT_EQ (ReadBytes (LogFile()),
               "0:::Please quit right now!:::File.cpp:::1561:::\r\n"
               "0:::Please quit right now!:::File.cpp:::1561:::\r\n"
               "7:::x:::File.cpp:::2:::\r\n"
               "8:::y:::File.cpp:::3:::\r\n"
               "9:::z::::::4:::\r\n");
}

TEST_F (CoreLog, TextIsWrittenAsUtf8)
{
    // The text holds UTF-8 bytes for the umlauts, and the file must contain the same bytes.
    const auto text = juce::String (juce::CharPointer_UTF8 ("Keine Zugriffsrechte f\xc3\xbcr Ger\xc3\xa4te"));
    WriteLog (111, text, "a/SafeAndLoad.cpp", 10, product);

    EXPECT_EQ (ReadBytes (LogFile()), "111:::Keine Zugriffsrechte f\xc3\xbcr Ger\xc3\xa4te:::SafeAndLoad.cpp:::10:::\r\n");
}

TEST_F (CoreLog, CodesBelowMinusFiftyAreDropped)
{
    // -51 is dropped before any folder is made. -50 is the lowest code that is written.
    WriteLog (-51, "dropped", "F.cpp", 1, product);
    EXPECT_FALSE (LogFile().exists());
    EXPECT_FALSE (folders.MakerFolder().exists()) << "a dropped line must not create folders either";

    WriteLog (-50, "kept", "F.cpp", 1, product);
    EXPECT_EQ (ReadBytes (LogFile()), "-50:::kept:::F.cpp:::1:::\r\n");
}

TEST_F (CoreLog, ModuleTextNamesTheFolderBesideTheProduct)
{
    // The module text replaces the product name as the folder, so nothing is written under the
    // product folder.
    WriteLog (1, "mailbox", "P.cpp", 5, "PluginCommunication");

    EXPECT_EQ (ReadBytes (LogFile ("PluginCommunication")), "1:::mailbox:::P.cpp:::5:::\r\n");
    EXPECT_FALSE (LogFile().exists());
}

TEST_F (CoreLog, MissingAppDataFolderIsCreatedWithItsParents)
{
    // A new account: not even the local application-data folder exists before the
    // plug-in saves its first settings file.
    const auto newAccount = folders.root.getChildFile ("NewAccount");
    const auto appData = newAccount.getChildFile (".local").getChildFile ("share");
    // The application-data folder points at a path whose parents do not exist yet, so the log
    // write must create the whole chain.
    UserFolders::OverrideForTests (appData, folders.documents);

    WriteLog (100, "first line", "F.cpp", 1, product);

    EXPECT_EQ (ReadBytes (appData.getChildFile ("Harvelt Audio Werkhaus")
                              .getChildFile (juce::String (product))
                              .getChildFile ("01-01-2026.txt")),
               "100:::first line:::F.cpp:::1:::\r\n");
}

TEST_F (CoreLog, FileNameStaysThatOfTheFirstDay)
{
    // The fixture fixed the name as if the process had first logged on 1 January;
    // every later line of the process goes to that file.
    WriteLog (1, "first", "F.cpp", 1, product);
    WriteLog (2, "later", "F.cpp", 2, product);

    EXPECT_EQ (ReadBytes (LogFile()), "1:::first:::F.cpp:::1:::\r\n2:::later:::F.cpp:::2:::\r\n");
    EXPECT_EQ (FileNamesIn (folders.ProductFolder()), juce::StringArray ("01-01-2026.txt"));
}

TEST_F (CoreLog, FreshProcessNamesTheFileByTodaysDate)
{
    // After the reset, the next write picks the name from today's date, in the day-month-year form
    // the regex checks.
    LogDetail::ResetLogFileNameForTests();
    WriteLog (3, "today", "F.cpp", 9, product);

    const auto name = LogDetail::LogFileName();
    EXPECT_TRUE (std::regex_match (name, std::regex (R"([0-3][0-9]-[01][0-9]-[0-9]{4}\.txt)"))) << name;
    EXPECT_EQ (FileNamesIn (folders.ProductFolder()), juce::StringArray (juce::String (name)));
    EXPECT_EQ (ReadBytes (folders.ProductFolder().getChildFile (juce::String (name))), "3:::today:::F.cpp:::9:::\r\n");
}

TEST_F (CoreLog, ConcurrentWritersProduceWholeLinesOnly)
{
    constexpr int threadCount = 8;
    constexpr int linesPerThread = 200;
    const std::string padding (300, 'p'); // long lines make a torn append likely if unguarded

    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back ([t, &padding] {
            for (int i = 0; i < linesPerThread; ++i)
                WriteLog (t, juce::String (i) + "-" + juce::String (padding), "/src/Worker.cpp", i, product);
        });
    for (auto& thread : threads)
        thread.join();

    const auto bytes = ReadBytes (LogFile());
    ASSERT_FALSE (bytes.empty());
    // The file ends in CRLF, so the last line was not cut off.
    ASSERT_EQ (bytes.substr (bytes.size() - 2), "\r\n");

    // Group 1 is the thread, and groups 2 and 3 are both the loop index: once in the text and once
    // as the line number.
    const std::regex line (R"(([0-9]+):::([0-9]+)-p{300}:::Worker\.cpp:::([0-9]+):::)");
    std::set<std::pair<int, int>> seen;
    size_t start = 0;
    while (start < bytes.size())
    {
        const auto end = bytes.find ("\r\n", start);
        ASSERT_NE (end, std::string::npos);
        const auto text = bytes.substr (start, end - start);
        std::smatch match;
        ASSERT_TRUE (std::regex_match (text, match, line)) << text;
        EXPECT_EQ (match[2].str(), match[3].str());
        // A duplicate pair fails the emplace. With 1600 distinct pairs found, no line is lost or
        // written twice.
        EXPECT_TRUE (seen.emplace (std::stoi (match[1].str()), std::stoi (match[2].str())).second) << text;
        start = end + 2;
    }
    EXPECT_EQ (seen.size(), static_cast<size_t> (threadCount * linesPerThread));
}
} // namespace
