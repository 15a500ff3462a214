/*
 * Tests how PresetFile writes and reads preset files. Writing must give the XML declaration, CR LF
 * line ends and no line wrapping. It must refuse an empty path or a folder, and it must replace an
 * existing file by renaming a finished temporary file, so that other hard links keep the old
 * bytes. A failed write must leave nothing behind. Parsing looks for "<Root>" from the second byte
 * on and stops at a NUL byte; missing, oversized and invalid input gives no document.
 */
#include <gtest/gtest.h>

#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "PresetTestSupport.h"
#include "TempFolders.h"
#include "presets/PresetFile.h"

namespace
{
using namespace PresetTestSupport;

// A second name for the file.
bool MakeHardLink (const juce::File& file, const juce::File& link)
{
#if defined(_WIN32)
    // CreateHardLinkW takes the new name first and returns nonzero on success; POSIX link takes
    // the existing file first and returns 0 on success.
    return CreateHardLinkW (link.getFullPathName().toWideCharPointer(), file.getFullPathName().toWideCharPointer(),
                            nullptr) != 0;
#else
    return ::link (file.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0;
#endif
}

class PresetFileTest : public TempFoldersTest
{
protected:
    juce::File Folder() const { return folders.documents.getChildFile ("Presets"); }

    // Only the presets folder is made, so a path through "missing" has no parent folder.
    void SetUp() override { ASSERT_TRUE (Folder().createDirectory().wasOk()); }

    // A Root with one Knob0 holding the given text, which tests then look for in the written
    // bytes.
    static std::unique_ptr<juce::XmlElement> Document (const char* knob0)
    {
        auto root = std::make_unique<juce::XmlElement> ("Root");
        root->createNewChildElement ("Knob0")->addTextElement (knob0);
        return root;
    }
};

TEST_F (PresetFileTest, WritesDeclarationAndCrLfLines)
{
    auto root = Document ("0.5");
    // 200 characters on one line, which is far past the framework's default wrap width.
    root->createNewChildElement ("Knob1")->addTextElement (juce::String::repeatedString ("1", 200));
    const auto file = Folder().getChildFile ("a.fxb");

    juce::String whyNot;
    ASSERT_TRUE (PresetFile::Write (*root, file, whyNot)) << whyNot;

    // No wrap for a line far longer than the framework's default of 60.
    EXPECT_EQ (ReadBytes (file),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Root>\r\n  <Knob0>0.5</Knob0>\r\n  <Knob1>" +
                   std::string (200, '1') + "</Knob1>\r\n</Root>\r\n");
}

TEST_F (PresetFileTest, RefusesAnEmptyPathAndAFolder)
{
    const auto root = Document ("0.5");

    // juce::File() is the empty path, and Folder() is an existing folder.
    for (const auto& target : { juce::File(), Folder() })
    {
        juce::String whyNot;
        EXPECT_FALSE (PresetFile::Write (*root, target, whyNot)) << target.getFullPathName();
        EXPECT_TRUE (whyNot.isNotEmpty());
    }

    // A refused write must neither remove the folder nor create anything in it or beside it.
    EXPECT_TRUE (Folder().isDirectory());
    EXPECT_TRUE (FileNamesIn (Folder()).isEmpty());
    EXPECT_TRUE (FileNamesIn (folders.documents) == juce::StringArray ("Presets"));
}

TEST_F (PresetFileTest, ReplacesByRenamingAFinishedTemporaryFile)
{
    const auto file = Folder().getChildFile ("a.fxb");
    const auto oldLink = Folder().getChildFile ("old-link");
    juce::String whyNot;
    ASSERT_TRUE (PresetFile::Write (*Document ("0.1"), file, whyNot)) << whyNot;
    const auto oldBytes = ReadBytes (file);

    // A second name for the old file: writing in place would change what it shows.
    ASSERT_TRUE (MakeHardLink (file, oldLink));

    ASSERT_TRUE (PresetFile::Write (*Document ("0.9"), file, whyNot)) << whyNot;

    EXPECT_NE (ReadBytes (file).find ("<Knob0>0.9</Knob0>"), std::string::npos);
    // The old bytes survive under the second name, so the write renamed a new file into place
    // rather than overwriting the old one.
    EXPECT_EQ (ReadBytes (oldLink), oldBytes);
    EXPECT_TRUE (FileNamesIn (Folder()) == juce::StringArray ("a.fxb", "old-link")) << "no temporary file is left";
}

TEST_F (PresetFileTest, AFailedWriteLeavesNoFileBehind)
{
    // The "missing" folder does not exist, so the write has to fail.
    const auto file = Folder().getChildFile ("missing/a.fxb");
    juce::String whyNot;
    EXPECT_FALSE (PresetFile::Write (*Document ("0.5"), file, whyNot));
    EXPECT_TRUE (whyNot.isNotEmpty());
    EXPECT_FALSE (file.exists());
    // No temporary file is left in the presets folder either.
    EXPECT_TRUE (FileNamesIn (Folder()).isEmpty());
}

TEST (PresetFileParse, FindsTheRootDocumentFromTheSecondCharacterOn)
{
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n";
    const std::string root = "<Root>\r\n  <Knob0>0.37</Knob0>\r\n</Root>\r\n";

    // The cases show that "<Root>" is only sought from the second byte on; that a NUL byte ends
    // the text, cutting off trailing garbage or, if it comes first, everything; that the tag must
    // match exactly, with no attribute; and that invalid UTF-8 gives no document.
    const struct
    {
        const char* what;
        std::string bytes;
        const char* knob0; // nullptr: no document
    } cases[] = {
        { "as written", declaration + root, "0.37" },
        { "\"<Root>\" at the first byte", root, nullptr },
        { "one character before \"<Root>\"", " " + root, "0.37" },
        { "other elements before and after the knobs, and after the root",
          declaration + "<Root><Name>x</Name><Knob0>0.37</Knob0><Knob1>0.5</Knob1><Extra/></Root><After/>", "0.37" },
        { "a NUL after the document", declaration + root + std::string (1, '\0') + "<<garbage", "0.37" },
        { "a NUL before \"<Root>\"", std::string (1, '\0') + declaration + root, nullptr },
        { "an empty file", "", nullptr },
        { "a single character", "<", nullptr },
        { "no \"<Root>\"", declaration + "<Preset><Knob0>0.37</Knob0></Preset>", nullptr },
        { "\"<Root>\" in another case", declaration + "<ROOT><Knob0>0.37</Knob0></ROOT>", nullptr },
        { "\"<Root>\" with an attribute", declaration + "<Root a=\"1\"><Knob0>0.37</Knob0></Root>", nullptr },
        { "not XML after \"<Root>\"", declaration + "<Root><Knob0 0.37</Root>", nullptr },
        // The framework's parser reads the overlong form as "1".
        { "text that is not UTF-8", declaration + "<Root><Knob0>0.37\xc0\xb1</Knob0></Root>", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Parse takes a pointer and a byte count, so the embedded NUL bytes reach it.
        const auto document = PresetFile::Parse (c.bytes.data(), c.bytes.size());

        if (c.knob0 == nullptr)
        {
            // Googletest evaluates the streamed message only when the check fails, so document is
            // dereferenced only when it is not null.
            EXPECT_EQ (document, nullptr) << document->toString().toStdString();
            continue;
        }

        ASSERT_NE (document, nullptr);
        EXPECT_TRUE (document->hasTagName ("Root"));
        EXPECT_EQ (document->getChildElementAllSubText ("Knob0", {}), c.knob0);
    }
}

TEST (PresetFileParse, ANulInsideTheDocumentEndsTheText)
{
    // The NUL comes after "</Root>", so Knob1 is outside the text and Root keeps one child.
    const std::string bytes = std::string ("x<Root><Knob0>0.1</Knob0></Root>") + '\0' + "<Knob1>0.2</Knob1>";
    const auto document = PresetFile::Parse (bytes.data(), bytes.size());
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getNumChildElements(), 1);

    // Cut inside the document: whatever the framework's lenient parser makes of the
    // rest, nothing after the zero byte is part of it.
    const std::string cut = std::string ("x<Root><Knob0>0.1</Knob0>") + '\0' + "<Knob1>0.2</Knob1></Root>";
    // Only the absence of Knob1 is checked, since a partial document may or may not be produced.
    if (const auto partial = PresetFile::Parse (cut.data(), cut.size()))
    {
        EXPECT_EQ (partial->getChildByName ("Knob1"), nullptr);
    }
}

TEST_F (PresetFileTest, ReadingAMissingOversizedOrUnreadableFileGivesNoDocument)
{
    // The leading blank puts "<Root>" at the second byte, where Parse looks for it.
    const std::string preset = " <Root><Knob0>0.5</Knob0></Root>";
    const auto atLimit = Folder().getChildFile ("at-limit.fxb");
    const auto tooLarge = Folder().getChildFile ("too-large.fxb");
    // The padding makes at-limit.fxb exactly largestFile bytes long, and too-large.fxb one byte
    // longer; the first is read and the second refused.
    const auto padding = static_cast<size_t> (PresetFile::largestFile) - preset.size();
    ASSERT_TRUE (WriteBytes (atLimit, preset + std::string (padding, ' ')));
    ASSERT_TRUE (WriteBytes (tooLarge, preset + std::string (padding + 1, ' ')));
    EXPECT_NE (PresetFile::Read (atLimit), nullptr);
    EXPECT_EQ (PresetFile::Read (tooLarge), nullptr);

    EXPECT_EQ (PresetFile::Read (Folder().getChildFile ("missing.fxb")), nullptr);
    // A folder and the empty path give no document, just as a missing file does.
    EXPECT_EQ (PresetFile::Read (Folder()), nullptr);
    EXPECT_EQ (PresetFile::Read (juce::File()), nullptr);
}
} // namespace
