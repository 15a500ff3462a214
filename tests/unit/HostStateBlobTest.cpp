/*
 * Checks that HostStateBlob::Parse reads a host's state blob exactly as the processor's earlier
 * path did: its own header length check, then the framework's binary XML reader. Valid, malformed
 * and truncated blobs are each read both ways. The two results are compared as single-line text,
 * with "(none)" standing for a refused blob. A second test feeds texts the framework's reader
 * mishandles and expects Parse to refuse them outright.
 */
#include <gtest/gtest.h>

#include <JuceHeader.h>

#include <cstring>
#include <string>
#include <vector>

#include "presets/HostStateBlob.h"

namespace
{
using Bytes = std::vector<char>;

// Serializes the document the way a processor saves its state; a text that does not parse leaves
// the block empty, so the returned bytes are empty too.
Bytes BlobOf (const std::string& documentText)
{
    juce::MemoryBlock blob;
    if (const auto document = juce::parseXML (juce::String (documentText)))
        juce::AudioProcessor::copyXmlToBinary (*document, blob);
    const auto* bytes = static_cast<const char*> (blob.getData());
    return Bytes (bytes, bytes + blob.getSize());
}

// A header in the framework's form with any declared length, then the text as it is.
Bytes RawBlob (juce::uint32 magic, juce::uint32 declared, const std::string& text)
{
    // Eight header bytes, the magic number then the declared length, each stored little-endian
    // whatever the machine's order, so the declared length is free to disagree with the text's
    // real length.
    Bytes blob (8 + text.size());
    const auto littleMagic = juce::ByteOrder::swapIfBigEndian (magic);
    const auto littleDeclared = juce::ByteOrder::swapIfBigEndian (declared);
    std::memcpy (blob.data(), &littleMagic, 4);
    std::memcpy (blob.data() + 4, &littleDeclared, 4);
    std::memcpy (blob.data() + 8, text.data(), text.size());
    return blob;
}

// The header value every RawBlob case below carries, except the one that tests another magic
// number.
constexpr juce::uint32 magic = 0x21324356;

// How the processor has read a state so far: its own checks, then the framework's reader.
std::unique_ptr<juce::XmlElement> AsTheFrameworkReads (const void* data, int size)
{
    // Null data or a non-positive size is refused before any byte is read.
    if (data == nullptr || size <= 0)
        return nullptr;
    // Blobs shorter than the 8-byte header skip this check and go straight to the framework.
    // Widening to int64 keeps 0xffffffff and small sizes from wrapping. For example, "<Root/>" is
    // 7 bytes, so the blob is 15 bytes and allows at most 7; a declared 8 is refused.
    if (size >= 8 && static_cast<juce::int64> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4))) >
                         static_cast<juce::int64> (size) - 8)
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary (data, size);
}

std::string TextOf (const std::unique_ptr<juce::XmlElement>& document)
{
    // A refusal on both sides renders as "(none)" and matches, so every case is compared as two
    // strings.
    return document == nullptr
               ? "(none)"
               : document->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).toStdString();
}

TEST (HostStateBlob, ReadsAsTheProcessorAndTheFrameworkDo)
{
    const auto valid = BlobOf ("<Root><Knob0>0.5</Knob0><Knob1>7</Knob1><AutoGain>1</AutoGain></Root>");
    // At least ten bytes, so the cut-down cases below cover an empty blob, a partial header, a
    // header alone and text cut short.
    ASSERT_GT (valid.size(), 9u);

    struct Case
    {
        std::string what;
        Bytes blob;
    };
    std::vector<Case> cases {
        { "as the framework writes it", valid },
        { "text in two bytes per character", BlobOf ("<Root><Name>Gr\xc3\xbcn</Name></Root>") },
        { "a header alone", RawBlob (magic, 0, "") },
        { "a declared length of zero", RawBlob (magic, 0, "<Root/>") },
        { "another magic number", RawBlob (0x21324357, 7, "<Root/>") },
        { "a length that claims one byte more", RawBlob (magic, 8, "<Root/>") },
        { "a length beyond any blob", RawBlob (magic, 0xffffffffu, "<Root/>") },
        { "a length that stops inside the text", RawBlob (magic, 19, "<Root><Knob0>0.5</Knob0></Root>") },
        { "text after a zero byte", RawBlob (magic, 16, std::string ("<Root/>\0<Other/>", 16)) },
        { "no XML at all", RawBlob (magic, 5, "hello") },
    };
    // Every prefix of the valid blob, from zero bytes up to one byte short of whole, so each cut
    // point through the header and the text is compared.
    for (std::size_t length = 0; length < valid.size(); ++length)
        cases.push_back ({ "cut to " + std::to_string (length) + " bytes",
                           Bytes (valid.begin(), valid.begin() + static_cast<long> (length)) });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto size = static_cast<int> (c.blob.size());
        // Parse must agree with the old path in every case, whether both produce a document or
        // both refuse.
        EXPECT_EQ (TextOf (HostStateBlob::Parse (c.blob.data(), size)),
                   TextOf (AsTheFrameworkReads (c.blob.data(), size)));
    }

    // A null pointer is refused even when the size claims 40 bytes.
    EXPECT_EQ (HostStateBlob::Parse (nullptr, 40), nullptr);
    EXPECT_EQ (HostStateBlob::Parse (valid.data(), 0), nullptr);
    EXPECT_EQ (HostStateBlob::Parse (valid.data(), -5), nullptr);
    EXPECT_EQ (TextOf (HostStateBlob::Parse (valid.data(), static_cast<int> (valid.size()))),
               "<Root><Knob0>0.5</Knob0><Knob1>7</Knob1><AutoGain>1</AutoGain></Root>");
}

TEST (HostStateBlob, RefusesTextTheFrameworksParserMishandles)
{
    // The framework's reader takes the overlong form as "1", walks past the end of the
    // second and loops forever on the third.
    for (const std::string text : { "<Root><Knob0>0.\xc0\xb1</Knob0></Root>", "<Root><\xb3\x91\xc3\xad\x90\xce\xce\xce",
                                    "<Root><Knob0><?p?>1</Knob0></Root>" })
    {
        // The declared length matches the text exactly, so only the text itself can make Parse
        // refuse.
        const auto blob = RawBlob (magic, static_cast<juce::uint32> (text.size()), text);
        EXPECT_EQ (HostStateBlob::Parse (blob.data(), static_cast<int> (blob.size())), nullptr) << text;
    }
}
} // namespace
