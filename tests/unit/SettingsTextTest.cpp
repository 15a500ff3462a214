/*
 * Checks that SettingsText::FromFileBytes turns raw file bytes into the same text that the
 * framework's loadFileAsString gives for a file holding those bytes. The cases cover byte-order
 * marks, UTF-16 in both byte orders, odd lengths, lone surrogates, zero bytes and 8-bit text. The
 * second test hands over buffers whose size ends exactly at the data, and expects each text to be
 * read from within that size.
 */
#include <gtest/gtest.h>

#include <string>

#include "GuardPageBytes.h"
#include "TempFolders.h"
#include "core/SettingsText.h"

namespace
{
class SettingsFileText : public TempFoldersTest
{
};

TEST_F (SettingsFileText, FileBytesReadAsTheFrameworkReadsATextFile)
{
    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        // A byte escape and the text after it stay on one line.
        // clang-format off
        { "an address", "192.168.1.20" },
        { "an address and a line end", "192.168.1.20\r\n" },
        { "a byte-order mark", "\xef\xbb\xbf" "10.0.0.1" },
        { "UTF-16, little end first", std::string ("\xff\xfe" "1\0.\0" "2\0", 8) },
        { "UTF-16, big end first", std::string ("\xfe\xff" "\0" "1\0.\0" "2", 8) },
        { "UTF-16 of an odd length", std::string ("\xff\xfe" "1\0.", 5) },
        { "a lone surrogate in UTF-16", std::string ("\xff\xfe\x00\xd8" "1\0", 6) },
        { "Windows-1252", "Gr\xfc\xdf" "e" },
        { "a single byte above ASCII", "\xe4" },
        { "a zero byte inside", std::string ("1.2\0.3", 6) },
        { "UTF-8", "Gr\xc3\xbc\xc3\x9f" "e" },
        // clang-format on
    };

    const auto file = folders.root.getChildFile ("IP.txt");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (WriteBytes (file, c.bytes));
        // Each case is first written byte for byte to one file, and the framework's reading of
        // that file is the expected value, so the test follows the framework rather than a fixed
        // table.
        EXPECT_EQ (SettingsText::FromFileBytes (c.bytes.data(), c.bytes.size()), file.loadFileAsString().toStdString());
    }
    EXPECT_EQ (SettingsText::FromFileBytes (nullptr, 0), "");
}

TEST_F (SettingsFileText, NoFileIsReadBeyondItsLastByte)
{
    // The framework looks at the byte after a file that holds only a UTF-8 mark.
    const struct
    {
        std::string bytes;
        const char* text;
    } cases[] = {
        { "\xef\xbb\xbf", "" }, { "\xef\xbb\xbf\x31", "1" }, { "\xff\xfe", "" }, { "1", "1" }, { "", "" },
    };
    for (const auto& c : cases)
    {
        const GuardPageBytes file (c.bytes);
        ASSERT_TRUE (file.Available());
        // Streaming the bytes names the failing case. A mark alone gives empty text, and the mark
        // followed by "1" gives just "1".
        EXPECT_EQ (SettingsText::FromFileBytes (file.Data(), file.Size()), c.text) << c.bytes;
    }
}
} // namespace
