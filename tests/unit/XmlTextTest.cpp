/*
 * Checks XmlText::Parse, which returns a parsed document or nullptr. The table pairs text the
 * parse must accept with the value Knob0 then holds, and lists text it must refuse. Refused text
 * includes malformed UTF-8, processing instructions, a document type, unknown or bare references,
 * and character numbers that are malformed, zero, surrogates or out of range. The second test
 * shows that the input ends at its first zero byte, so bytes after it are never checked.
 */
#include <gtest/gtest.h>

#include <string>

#include "presets/XmlText.h"

namespace
{
// Texts the framework's parser reads past their end, loops on forever, or expands with
// readers of its own never reach it; what its writer makes still does.
TEST (XmlText, OnlyTextThatTheParserHandlesSafelyIsParsed)
{
    // Accepted cases also check the decoded value, so references must become the characters they
    // stand for, with &AMP; read as &.
    const struct
    {
        const char* what;
        std::string text;
        const char* knob0; // nullptr: refused
    } cases[] = {
        { "plain", "<Root><Knob0>0.5</Knob0></Root>", "0.5" },
        { "with the declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Root><Knob0>0.5</Knob0></Root>",
          "0.5" },
        { "UTF-8 text", "<Root><Knob0>Gr\xc3\xbcn \xf0\x9f\x8e\x9b</Knob0></Root>", "Gr\xc3\xbcn \xf0\x9f\x8e\x9b" },
        { "a comment", "<Root><!-- note --><Knob0>1</Knob0></Root>", "1" },
        { "the references the writer makes", "<Root><Knob0>&amp;&lt;&gt;&quot;&apos;&#65;&#x42;&AMP;</Knob0></Root>",
          "&<>\"'AB&" },
        { "a stray continuation byte", "<Root><Knob0>0.5\x80</Knob0></Root>", nullptr },
        { "a sequence cut short", "<Root><Knob0>\xce</Knob0></Root>", nullptr },
        { "a sequence cut short at the end", "<Root><Knob0>1</Knob0></Root>\xf0\x9f", nullptr },
        { "an overlong form", "<Root><Knob0>\xc0\xb1</Knob0></Root>", nullptr },
        { "a surrogate", "<Root><Knob0>\xed\xa0\x80</Knob0></Root>", nullptr },
        { "an instruction followed by text", "<Root><Knob0><?p?>1</Knob0></Root>", nullptr },
        { "an instruction between elements", "<Root><?p?><Knob0>1</Knob0></Root>", nullptr },
        { "a document type",
          "<?xml version=\"1.0\"?><!DOCTYPE Root [<!ENTITY e \"1\">]><Root><Knob0>&e;</Knob0></Root>", nullptr },
        { "an unknown reference", "<Root><Knob0>&e;</Knob0></Root>", nullptr },
        { "an ampersand alone", "<Root><Knob0>1 & 2</Knob0></Root>", nullptr },
        { "a character number cut off at the end", "<Root><Knob0>1&#x", nullptr },
        { "a character number without digits", "<Root><Knob0>&#;</Knob0></Root>", nullptr },
        { "a character number with a letter", "<Root><Knob0>&#6a;</Knob0></Root>", nullptr },
        { "character zero", "<Root><Knob0>&#0;</Knob0></Root>", nullptr },
        { "a surrogate by number", "<Root><Knob0>&#xD800;</Knob0></Root>", nullptr },
        { "a number above the last character", "<Root><Knob0>&#x110000;</Knob0></Root>", nullptr },
    };

    for (const auto& c : cases)
    {
        // One loop runs every case, so each failure is tagged with its case name.
        SCOPED_TRACE (c.what);
        const auto document = XmlText::Parse (c.text);
        if (c.knob0 == nullptr)
        {
            EXPECT_EQ (document, nullptr);
            continue;
        }
        // ASSERT ends the test on a wrongly refused text before the null document is dereferenced.
        ASSERT_NE (document, nullptr);
        // All the sub-text of Knob0 is compared, so the characters from several references must
        // join into one value.
        EXPECT_EQ (document->getChildElementAllSubText ("Knob0", {}).toStdString(), c.knob0);
    }
}

TEST (XmlText, TheTextEndsAtItsFirstZeroByte)
{
    // The 31 bytes are the 29-byte document, a zero byte, and a stray continuation byte that would
    // be refused if it were read.
    const auto document = XmlText::Parse (std::string ("<Root><Knob0>1</Knob0></Root>\0\x80", 31));
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getChildElementAllSubText ("Knob0", {}), "1");
}
} // namespace
