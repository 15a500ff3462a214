#include <gtest/gtest.h>

#include <string>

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
        { "an address", "192.168.1.20" },
        { "an address and a line end", "192.168.1.20\r\n" },
        { "a byte-order mark", "\xef\xbb\xbf"
                               "10.0.0.1" },
        { "UTF-16, little end first", std::string ("\xff\xfe"
                                                   "1\0.\0"
                                                   "2\0",
                                                   8) },
        { "UTF-16, big end first", std::string ("\xfe\xff\0"
                                                "1\0.\0"
                                                "2",
                                                8) },
        { "UTF-16 of an odd length", std::string ("\xff\xfe"
                                                  "1\0.",
                                                  5) },
        { "a lone surrogate in UTF-16", std::string ("\xff\xfe\x00\xd8"
                                                     "1\0",
                                                     6) },
        { "Windows-1252", "Gr\xfc\xdf"
                          "e" },
        { "a single byte above ASCII", "\xe4" },
        { "a zero byte inside", std::string ("1.2\0.3", 6) },
        { "UTF-8", "Gr\xc3\xbc\xc3\x9f"
                   "e" },
    };

    const auto file = folders.root.getChildFile ("IP.txt");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (WriteBytes (file, c.bytes));
        EXPECT_EQ (SettingsText::FromFileBytes (c.bytes.data(), c.bytes.size()), file.loadFileAsString().toStdString());
    }
    EXPECT_EQ (SettingsText::FromFileBytes (nullptr, 0), "");
}
} // namespace
