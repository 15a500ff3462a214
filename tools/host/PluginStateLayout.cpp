/*
 * Reaches the plug-in's own state inside the blob a hosted instance saves, and puts other bytes in
 * its place, for the two layouts the framework's hosts write. The public pair picks a layout by
 * format name. VST3 goes through the host's binary-XML wrapper and base64 text, and also strips
 * the plug-in's private trailer. VST 2 goes through a fixed bank header whose last field gives the
 * chunk size. Each function returns nothing as soon as the blob does not match the expected
 * layout, and never guesses.
 */
#include "PluginStateLayout.h"

#include <cstring>

namespace quell::host
{
namespace
{
//==============================================================================
// VST3: the host's blob is an XML document whose "IComponent" element holds the
// component's stream in base64. The plug-in side appends to its own state:
//   int64 0 | private record | int64 size of the private record | "JUCEPrivateData"
constexpr const char* vst3RootTag = "VST3PluginState";
constexpr const char* vst3ComponentTag = "IComponent";
constexpr const char* privateDataMagic = "JUCEPrivateData";

// The trailer is found from the end. For a 100-byte stream ending in the 15-byte magic whose size
// field says 9, the trailer is 15 + 2 × 8 = 31 bytes, and the first 100 − 31 − 9 = 60 bytes are
// returned. A stream that is too short, lacks the magic or gives an impossible size comes back
// unchanged.
juce::MemoryBlock stripPrivateData (const juce::MemoryBlock& stream)
{
    const auto magicSize = std::strlen (privateDataMagic);
    const auto size = stream.getSize();
    const auto* bytes = static_cast<const char*> (stream.getData());

    // The check needs room for the magic and both int64 fields, so the reads below stay inside the
    // stream, and size − trailer cannot wrap below zero.
    if (size < magicSize + 2 * sizeof (juce::uint64)
        || std::memcmp (bytes + size - magicSize, privateDataMagic, magicSize) != 0)
        return stream;

    juce::uint64 privateSize = 0;
    std::memcpy (&privateSize, bytes + size - magicSize - sizeof (juce::uint64), sizeof (privateSize));
    // The size field is stored little-endian, so it is swapped only on big-endian machines.
    privateSize = juce::ByteOrder::swapIfBigEndian (privateSize);

    const auto trailer = magicSize + 2 * sizeof (juce::uint64);

    // A size larger than the bytes before the trailer would mean the magic is a coincidence, so
    // the whole stream is treated as the plug-in's own.
    if (privateSize > size - trailer)
        return stream;

    return { bytes, static_cast<size_t> (size - trailer - privateSize) };
}

std::optional<juce::MemoryBlock> extractVst3 (const juce::MemoryBlock& hostState)
{
    // getXmlFromBinary only accepts data written by copyXmlToBinary, so any other blob yields null
    // and so nothing.
    const auto root = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));

    if (root == nullptr || ! root->hasTagName (vst3RootTag))
        return std::nullopt;

    const auto* component = root->getChildByName (vst3ComponentTag);
    juce::MemoryBlock stream;

    // Both a missing component element and text that is not valid base64 count as an unrecognised
    // layout.
    if (component == nullptr || ! stream.fromBase64Encoding (component->getAllSubText()))
        return std::nullopt;

    return stripPrivateData (stream);
}

std::optional<juce::MemoryBlock> replaceVst3 (const juce::MemoryBlock& hostState, const juce::MemoryBlock& pluginState)
{
    const auto root = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));

    if (root == nullptr || ! root->hasTagName (vst3RootTag))
        return std::nullopt;

    auto* component = root->getChildByName (vst3ComponentTag);

    if (component == nullptr)
        return std::nullopt;

    // Without the private trailer the plug-in side hands the whole stream on as is.
    component->deleteAllTextElements();
    // The old text is removed first so that the element holds only the new base64 and none of the
    // old stream.
    component->addTextElement (pluginState.toBase64Encoding());

    juce::MemoryBlock result;
    // The document is wrapped back the same way getXmlFromBinary unwrapped it, so the host's
    // restore path accepts the result.
    juce::AudioProcessor::copyXmlToBinary (*root, result);
    return result;
}

//==============================================================================
// VST 2: the host writes a bank of one opaque chunk, all fields big-endian:
//   "CcnK" | byte size | "FBCh" | version | id | version | programs | 128 spare | chunk size | chunk
constexpr size_t vst2HeaderSize = 160;
// The chunk size is the last four bytes of the 160-byte header, read big-endian from offset 156.
// The chunk itself starts right after, at 160.
constexpr size_t vst2ChunkSizeOffset = 156;

bool hasVst2BankHeader (const juce::MemoryBlock& hostState)
{
    const auto* bytes = static_cast<const char*> (hostState.getData());
    // The size check comes first, so the two magic comparisons and the later size read never go
    // past the blob.
    return hostState.getSize() >= vst2HeaderSize
           && std::memcmp (bytes, "CcnK", 4) == 0
           && std::memcmp (bytes + 8, "FBCh", 4) == 0;
}

std::optional<juce::MemoryBlock> extractVst2 (const juce::MemoryBlock& hostState)
{
    if (! hasVst2BankHeader (hostState))
        return std::nullopt;

    const auto* bytes = static_cast<const char*> (hostState.getData());
    const auto chunkSize = static_cast<size_t> (juce::ByteOrder::bigEndianInt (bytes + vst2ChunkSizeOffset));

    // Bytes after the chunk are allowed and ignored. Only a chunk running past the end is refused.
    if (chunkSize > hostState.getSize() - vst2HeaderSize)
        return std::nullopt;

    return juce::MemoryBlock (bytes + vst2HeaderSize, chunkSize);
}

std::optional<juce::MemoryBlock> replaceVst2 (const juce::MemoryBlock& hostState, const juce::MemoryBlock& pluginState)
{
    // A bank whose own chunk does not fit is damaged; nothing sound can be built on it.
    if (! extractVst2 (hostState).has_value())
        return std::nullopt;

    // The first 160 bytes are copied from the old blob, so every other header field is kept as the
    // host wrote it.
    juce::MemoryBlock result (hostState.getData(), vst2HeaderSize);
    result.append (pluginState.getData(), pluginState.getSize());

    const auto size = juce::ByteOrder::swapIfLittleEndian (static_cast<juce::uint32> (pluginState.getSize()));
    // The new length is written big-endian over the old chunk size, which keeps the header
    // consistent with the appended bytes.
    result.copyFrom (&size, static_cast<int> (vst2ChunkSizeOffset), sizeof (size));
    return result;
}

// The names are compared exactly, so any other format name, or different casing, gives nothing
// from both public functions.
bool isVst3 (const juce::String& formatName) { return formatName == "VST3"; }
bool isVst2 (const juce::String& formatName) { return formatName == "VST"; }
} // namespace

// Chooses the layout from the format name alone; the blob's contents then only decide success or
// failure.
std::optional<juce::MemoryBlock> extractPluginState (const juce::String& formatName, const juce::MemoryBlock& hostState)
{
    if (isVst3 (formatName))
        return extractVst3 (hostState);

    if (isVst2 (formatName))
        return extractVst2 (hostState);

    return std::nullopt;
}

// The hostState should come from the same format's host, since the layout is chosen by name and
// only then checked.
std::optional<juce::MemoryBlock> replacePluginState (const juce::String& formatName,
                                                     const juce::MemoryBlock& hostState,
                                                     const juce::MemoryBlock& pluginState)
{
    if (isVst3 (formatName))
        return replaceVst3 (hostState, pluginState);

    if (isVst2 (formatName))
        return replaceVst2 (hostState, pluginState);

    return std::nullopt;
}
} // namespace quell::host
