/*
 * Tests the three UpdateReply helpers through gtest parameter tables. Cut splits a reply from the
 * update server into a kind, an update flag and a download path. RequestPath builds the request
 * from a serial and a version. IsSafeDownloadPath decides which reply paths are accepted. Each
 * table row is one case, and its name field or its address becomes the gtest case name.
 */
#include <gtest/gtest.h>

#include <string>

#include "dialogs/UpdateReply.h"

namespace
{
using UpdateReply::Kind;

// One reply with its expected reading. update and path matter only when kind is cut.
struct CutCase
{
    const char* name;
    std::string reply;
    Kind kind;
    bool update;
    std::string path;
};

class UpdateReplyCut : public ::testing::TestWithParam<CutCase>
{
};

TEST_P (UpdateReplyCut, ReadsTheReplyExactlyAsTheServerWritesIt)
{
    const auto& c = GetParam();
    const auto reading = UpdateReply::Cut (c.reply);
    EXPECT_EQ (reading.kind, c.kind);
    // For noInformation and cannotCut, only the kind is checked, so the flag and path the rows
    // give for those kinds go unchecked.
    if (c.kind == Kind::cut)
    {
        EXPECT_EQ (reading.update, c.update);
        EXPECT_EQ (reading.downloadPath, c.path);
    }
}

using namespace std::string_literals;

// A reply holding 404 anywhere, even inside the path, reads as noInformation. The
// takenUpToTheFirstZero row uses the s suffix so its embedded zero byte stays in the string, and
// its 404 after the zero does not count, giving a cut with the path "/ok".
INSTANTIATE_TEST_SUITE_P (
    Cases, UpdateReplyCut,
    ::testing::Values (
        CutCase { "update", R"("version":"2_4_0","update":true,"download":"/dl/file.zip")", Kind::cut, true,
                  "/dl/file.zip" },
        CutCase { "noUpdate", R"("version":"2_3_10","update":false,"download":"")", Kind::cut, false, "" },
        CutCase { "fourOhFourAnywhere", R"("version":"2_4_0","update":true,"download":"/dl/v404.zip")",
                  Kind::noInformation, false, "" },
        CutCase { "fourOhFourAlone", "404", Kind::noInformation, false, "" },
        CutCase { "noColonAtAll", "nothing to read here", Kind::cannotCut, false, "" },
        CutCase { "noColonAfterFirstComma", R"("a":"b",no colon here)", Kind::cannotCut, false, "" },
        // The flag runs k2 characters from the second colon, into the third field.
        CutCase { "trueInThirdFieldWithinReach", R"("a":"b","flagfieldname":no,true:"x")", Kind::cut, true, "x" },
        CutCase { "trueInThirdFieldOutOfReach", R"("a":"b","f":no,"download":"x","more":"true")", Kind::cut, false,
                  R"(x","more":"true)" },
        // Without a comma R1 is the whole reply and R2 is R1.
        CutCase { "noComma", R"("update":true "download":"/p")", Kind::cut, true, R"(rue "download":"/p)" },
        // No colon in R2: the path starts at 1 and ends before the last quote.
        CutCase { "noColonInThirdField", R"("a":"b","u":true,"xyz")", Kind::cut, true, "xyz" },
        // No quote in R2: a negative length takes the rest.
        CutCase { "noQuoteInThirdField", R"("a":"b","u":true,p:/x/y)", Kind::cut, true, "x/y" },
        // The start lies exactly at the end of R2: an empty path.
        CutCase { "startAtTheEnd", R"("a":"b","u":true,p:x)", Kind::cut, true, "" },
        // The start lies beyond the end of R2.
        CutCase { "startBeyondTheEnd", R"("a":"b","u":true,p:)", Kind::cannotCut, false, "" },
        CutCase { "emptyThirdField", R"("a":"b","u":true,)", Kind::cannotCut, false, "" },
        CutCase { "emptyThirdFieldNoComma", R"("u":true)", Kind::cut, true, R"(rue)" },
        CutCase { "takenUpToTheFirstZero", "\"a\":\"b\",\"u\":true,\"p\":\"/ok\"\0\"404\""s, Kind::cut, true, "/ok" },
        CutCase { "empty", "", Kind::cannotCut, false, "" }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// A serial and the whole request path expected from it with version 2_3_10.
struct PathCase
{
    const char* serial;
    const char* path;
};

class UpdateRequestPath : public ::testing::TestWithParam<PathCase>
{
};

TEST_P (UpdateRequestPath, CarriesTheSerialFromItsFourthCharacter)
{
    EXPECT_EQ (UpdateReply::RequestPath (GetParam().serial, "2_3_10"), GetParam().path);
}

// The serial is read from its fourth character, so "ABC" or shorter leaves the segment empty. At
// most 20 characters are taken: "QM0" followed by 24 digits keeps the first 20. Letters, digits,
// '-' and '_' pass unchanged, while every other byte, dots and multibyte UTF-8 included, becomes
// an uppercase %XX escape.
INSTANTIATE_TEST_SUITE_P (
    Cases, UpdateRequestPath,
    ::testing::Values (PathCase { "ABC1234567", "/Plugin/Windows/1234567/2_3_10" },
                       PathCase { "ABC", "/Plugin/Windows//2_3_10" }, PathCase { "AB", "/Plugin/Windows//2_3_10" },
                       PathCase { "", "/Plugin/Windows//2_3_10" },
                       PathCase { "QM0123456789012345678901234", "/Plugin/Windows/12345678901234567890/2_3_10" },
                       PathCase { "QM0a-b_C", "/Plugin/Windows/a-b_C/2_3_10" },
                       // A serial can only ever fill its own path segment.
                       PathCase { "QM0../../x?y#z", "/Plugin/Windows/%2E%2E%2F%2E%2E%2Fx%3Fy%23z/2_3_10" },
                       PathCase { "QM0a b\r\n", "/Plugin/Windows/a%20b%0D%0A/2_3_10" },
                       PathCase { "QM0\xc3\xa4", "/Plugin/Windows/%C3%A4/2_3_10" }));

struct DownloadPathCase
{
    const char* path;
    bool safe;
};

class UpdateDownloadPath : public ::testing::TestWithParam<DownloadPathCase>
{
};

TEST_P (UpdateDownloadPath, OnlyAPageOnTheMakersHostIsAccepted)
{
    EXPECT_EQ (UpdateReply::IsSafeDownloadPath (GetParam().path), GetParam().safe) << GetParam().path;
}

// An empty path and "/" are accepted, as is a query with '?', '=' and '&'. A path not starting
// with '/', a double slash, '@', ':', a backslash, blanks, control bytes, a quote or angle
// brackets are each refused.
INSTANTIATE_TEST_SUITE_P (
    Cases, UpdateDownloadPath,
    ::testing::Values (DownloadPathCase { "", true }, DownloadPathCase { "/", true },
                       DownloadPathCase { "/downloads/quellmarindovastrel-2_4_0.zip", true },
                       DownloadPathCase { "/dl?file=a&v=2", true }, DownloadPathCase { ".evil.invalid/x", false },
                       DownloadPathCase { "evil", false }, DownloadPathCase { "//evil.invalid/x", false },
                       DownloadPathCase { "/a//b", false }, DownloadPathCase { "/a@evil.invalid", false },
                       DownloadPathCase { "@evil.invalid/", false },
                       DownloadPathCase { "/x/javascript:alert(1)", false }, DownloadPathCase { ":8080/x", false },
                       DownloadPathCase { "/a\\b", false }, DownloadPathCase { "/a b", false },
                       DownloadPathCase { "/a\nb", false }, DownloadPathCase { "/a\tb", false },
                       DownloadPathCase { "/a\x7f", false }, DownloadPathCase { "/a\"b", false },
                       DownloadPathCase { "/a<b>", false }));
} // namespace
