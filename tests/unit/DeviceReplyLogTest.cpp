/*
 * Checks that a device reply becomes log text in which each byte that is not valid UTF-8 is
 * written as a question mark. This holds both for the direct conversion and after WriteLog has put
 * a whole line into the product folder.
 */
#include <gtest/gtest.h>

#include <string>

#include "TempFolders.h"
#include "core/WriteLog.h"
#include "device/DeviceInfoReader.h"

namespace
{
class DeviceReplyLog : public TempFoldersTest
{
};

TEST_F (DeviceReplyLog, BytesThatAreNotUtf8AreLoggedAsQuestionMarks)
{
    const struct
    {
        const char* what;
        std::string reply;
        const char* logged;
    } cases[] = {
        { "ASCII", "HTTP/1.1 200 OK", "HTTP/1.1 200 OK" },
        { "UTF-8", "Gr\xc3\xbcn", "Gr\xc3\xbcn" },
        { "a stray continuation byte", "a\x80z", "a?z" },
        { "a sequence cut short", "a\xe2\x82", "a??" },
        // Taken whole by the framework's own check, then counted short when written.
        { "an overlong form", "a\xe0\x86\x9fz", "a???z" },
        { "a surrogate", "a\xed\xa0\x80z", "a???z" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (DeviceInfoReader::LogText (c.reply).toStdString(), c.logged) << c.what;
}

TEST_F (DeviceReplyLog, ALineWithAStrangeReplyIsWrittenWhole)
{
    LogDetail::FixLogFileNameForTests ("01-01-2026.txt");
    // The first four bytes give "x" plus the three-byte overlong form, and then come 40 lead bytes
    // that have no continuation, so 3 + 40 = 43 question marks come before "end".
    const std::string reply = std::string ("x\xe0\x86\x9f", 4) + std::string (40, '\xe0') + "end";
    WriteLog (101, DeviceInfoReader::LogText (reply), "DeviceInfoReader.cpp", 7, "Quellmarindovastrel");

    const auto log = ReadBytes (folders.ProductFolder().getChildFile ("01-01-2026.txt"));
    // The fields are joined by ":::" and the line ends in CR LF; the fifth argument given to
    // WriteLog does not appear in the line.
    EXPECT_EQ (log, "101:::x" + std::string (43, '?') + "end:::DeviceInfoReader.cpp:::7:::\r\n");
}
} // namespace
