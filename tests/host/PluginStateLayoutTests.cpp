// The state-layout helpers read blobs that may be damaged (the corrupt-state tests
// feed them such blobs on purpose), so they must reject bad layouts rather than read
// past the end. These cases need no plug-in.

#include "PluginStateLayout.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using quell::host::extractPluginState;
using quell::host::replacePluginState;

// The terminating zero is left out, so the block holds exactly the text's characters.
juce::MemoryBlock bytesOf (const char* text) { return { text, std::strlen (text) }; }

// A 160-byte zeroed header with "CcnK" at 0, "FBCh" at 8 and the big-endian chunk size at 156,
// then the chunk. The declared size is taken apart from the chunk so a case can claim more bytes
// than follow: vst2Bank of the 5-byte "state" with 6 claims one byte past the end.
juce::MemoryBlock vst2Bank (const juce::MemoryBlock& chunk, juce::uint32 declaredSize)
{
    juce::MemoryBlock bank (160, true);
    bank.copyFrom ("CcnK", 0, 4);
    bank.copyFrom ("FBCh", 8, 4);
    const auto size = juce::ByteOrder::swapIfLittleEndian (declaredSize);
    bank.copyFrom (&size, 156, 4);
    bank.append (chunk.getData(), chunk.getSize());
    return bank;
}

// The component stream as the framework's VST3 plug-in side writes it.
juce::MemoryBlock withPrivateTrailer (const juce::MemoryBlock& own, juce::uint64 declaredPrivateSize)
{
    // The plug-in's bytes, a zero 64-bit value, "PRIV", the declared private size and the
    // framework's marker text, in that order.
    juce::MemoryOutputStream out;
    out.write (own.getData(), own.getSize());
    out.writeInt64 (0);
    out.write ("PRIV", 4);
    out.writeInt64 (static_cast<juce::int64> (declaredPrivateSize));
    out << "JUCEPrivateData";
    return out.getMemoryBlock();
}

juce::MemoryBlock vst3Blob (const juce::MemoryBlock& componentStream)
{
    // The component stream is stored base64-encoded as the text of the IComponent child.
    juce::XmlElement root ("VST3PluginState");
    root.createNewChildElement ("IComponent")->addTextElement (componentStream.toBase64Encoding());
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (root, blob);
    return blob;
}

TEST (PluginStateLayout, FindsThePluginsOwnBytesInBothLayouts)
{
    const auto own = bytesOf ("the plug-in's own state");

    EXPECT_EQ (extractPluginState ("VST", vst2Bank (own, static_cast<juce::uint32> (own.getSize()))), own);
    EXPECT_EQ (extractPluginState ("VST3", vst3Blob (withPrivateTrailer (own, 4))), own);
    EXPECT_EQ (extractPluginState ("VST3", vst3Blob (own)), own)
        << "a stream without the private trailer is all the plug-in's";
}

TEST (PluginStateLayout, ReplacingThenExtractingGivesTheNewBytes)
{
    const auto old = bytesOf ("old state");
    const auto replacement = bytesOf ("a longer replacement state");

    // 9 is the length of "old state", so both blobs start intact and only the round trip is
    // checked.
    for (const auto& [format, blob] :
         { std::pair<juce::String, juce::MemoryBlock> { "VST", vst2Bank (old, 9) },
           std::pair<juce::String, juce::MemoryBlock> { "VST3", vst3Blob (withPrivateTrailer (old, 4)) } })
    {
        SCOPED_TRACE (format);
        const auto replaced = replacePluginState (format, blob, replacement);
        ASSERT_TRUE (replaced.has_value());
        EXPECT_EQ (extractPluginState (format, *replaced), replacement);
    }
}

TEST (PluginStateLayout, RejectsDamagedLayouts)
{
    const auto own = bytesOf ("state");

    // The first 100 bytes of a bank, which stop before the size field at offset 156.
    juce::MemoryBlock shortHeader (vst2Bank (own, 5).getData(), 100);
    juce::XmlElement wrongRoot ("SomethingElse");
    wrongRoot.createNewChildElement ("IComponent")->addTextElement (own.toBase64Encoding());
    juce::MemoryBlock wrongRootBlob;
    juce::AudioProcessor::copyXmlToBinary (wrongRoot, wrongRootBlob);

    struct Case
    {
        const char* what;
        const char* format;
        juce::MemoryBlock blob;
    };

    // Each case must be refused both by extraction and by replacement.
    const Case cases[] = {
        { "an empty VST 2 blob", "VST", {} },
        { "a VST 2 header cut short", "VST", shortHeader },
        { "a VST 2 chunk size past the end", "VST", vst2Bank (own, 6) },
        { "a VST 2 chunk size of 4 GB", "VST", vst2Bank (own, 0xffffffffu) },
        { "a VST 2 blob without the bank magic", "VST", bytesOf ("CcnK....FxBk and then some more bytes") },
        { "an empty VST3 blob", "VST3", {} },
        { "a VST3 blob that is no XML", "VST3", bytesOf ("not xml at all") },
        { "a VST3 document with another root", "VST3", wrongRootBlob },
        { "an unknown format", "AU", vst2Bank (own, 5) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_FALSE (extractPluginState (c.format, c.blob).has_value());
        EXPECT_FALSE (replacePluginState (c.format, c.blob, own).has_value());
    }
}

TEST (PluginStateLayout, APrivateTrailerClaimingMoreThanTheStreamIsKeptWhole)
{
    const auto own = bytesOf ("state");
    // The declared 1 GiB is far beyond the stream, and the whole stream, trailer included, is
    // expected back unchanged.
    const auto stream = withPrivateTrailer (own, 1u << 30);

    EXPECT_EQ (extractPluginState ("VST3", vst3Blob (stream)), stream);
}
} // namespace
