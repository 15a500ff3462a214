/*
 * Tests PresetNameRules::WhyRefused. Given only a name, it refuses names that are empty or blank,
 * that reach another folder, that hold characters Windows refuses, that end in a way Windows
 * alters, that start with a dot, that name a Windows device, or that pass 255 characters or 255
 * bytes. Each refusal is a sentence ending in a full stop. Given a folder as well, it also refuses
 * an empty folder and a full path that is too long, but checks the name's own rules first.
 */
#include <gtest/gtest.h>

#include <string>

#include "TempFolders.h"
#include "presets/PresetNameRules.h"

namespace
{
juce::String Utf8 (const std::string& text)
{
    // The bytes are decoded as UTF-8 with an explicit length, so multibyte cases keep their exact
    // byte counts.
    return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
}

TEST (PresetNameRules, RefusesEveryNameThatCouldLeaveItsFolderOrChangeOnTheWay)
{
    // The last two cases show the limit counts bytes as well as characters: one two-byte character
    // plus 254 others makes 255 characters but 256 bytes, and is refused.
    const std::string refused[] = {
        "",
        " ",
        "\t", // empty
        ".",
        "..",
        "...",
        "../x",
        "..\\x",
        "a/b",
        "a\\b", // other folders
        "/etc/passwd",
        "C:\\x",
        "~/x",
        "\\\\server\\share",
        "C:",
        "a:b",
        "file:stream",
        "a*b",
        "a?b",
        "a\"b",
        "a<b",
        "a>b",
        "a|b", // refused by Windows
        "tab\there",
        "line\nbreak",
        "bell\x07",
        "del\x7f",
        ".hidden",
        ".fxb", // would vanish from a column
        "name.",
        "name ",
        "name. ", // Windows would drop the end
        "CON",
        "con",
        "Con.fxb",
        "nul .txt",
        "PRN",
        "AUX.fxb",
        "COM1",
        "com9.fxb",
        "LPT1",
        "lpt0",
        "COM\xc2\xb9",
        "CONIN$",
        "conout$.fxb",                       // devices of Windows
        std::string (256, 'x'),              // too long
        "\xc3\xa4" + std::string (254, 'x'), // 255 characters, 256 bytes
    };

    for (const auto& name : refused)
    {
        const auto why = PresetNameRules::WhyRefused (Utf8 (name));
        EXPECT_TRUE (why.isNotEmpty()) << "accepted \"" << name << "\"";
        EXPECT_TRUE (why.endsWithChar ('.')) << why << " is a sentence for the page";
    }
}

TEST (PresetNameRules, AcceptsOrdinaryNames)
{
    // "Null", "CONSOLE", "COM10", "LPT" and "com" come close to device names without being one; a
    // leading blank and a double dot inside a name are allowed.
    const std::string accepted[] = {
        "Bass",
        "Bass.fxb",
        "a.fxbackup",
        "Bass.FXB",
        "Lead 2",
        " leading blank",
        "a..b",
        "100%",
        "Null",
        "CONSOLE",
        "COM10",
        "LPT",
        "com",
        "\xc3\x9cberblick \xe2\x99\xab",
        std::string (255, 'x'),
        "\xc3\xa4" + std::string (253, 'x'), // 255 bytes
    };

    for (const auto& name : accepted)
        EXPECT_EQ (PresetNameRules::WhyRefused (Utf8 (name)), juce::String()) << "refused \"" << name << "\"";
}

TEST (PresetNameRules, RefusesAPathLongerThanTheSystemTakes)
{
    TempFolders folders;
    auto deep = folders.documents;
    // Twenty-five levels of 200-character names make a path of over 5000 characters; the folders
    // are never created.
    for (int level = 0; level < 25; ++level)
        deep = deep.getChildFile (juce::String::repeatedString ("d", 200));

    EXPECT_EQ (PresetNameRules::WhyRefused (folders.documents, "Bass.fxb"), juce::String());
    EXPECT_TRUE (PresetNameRules::WhyRefused (deep, "Bass.fxb").isNotEmpty());
    EXPECT_TRUE (PresetNameRules::WhyRefused (juce::File(), "Bass.fxb").isNotEmpty());
    // The folder here is fine, so the refusal must come from the name ".." itself.
    EXPECT_TRUE (PresetNameRules::WhyRefused (folders.documents, "..").isNotEmpty()) << "the name's own rules first";
}
} // namespace
