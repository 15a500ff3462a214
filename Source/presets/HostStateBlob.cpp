/*
 * Validates the 8-byte header of a host state blob (magic number at offset 0, little-endian text
 * length at offset 4), then gives exactly that many text bytes to the strict XML parser.
 */
#include "presets/HostStateBlob.h"

#include <string_view>

#include "presets/XmlText.h"

namespace HostStateBlob
{
namespace
{
// What the framework writes first when it stores XML as binary.
constexpr juce::uint32 xmlMagicNumber = 0x21324356;
constexpr int headerSize = 8;
} // namespace

std::unique_ptr<juce::XmlElement> Parse (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= headerSize)
        return nullptr;

    const auto declared = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    // Compared in 64 bits so a large unsigned length cannot wrap. For example, a declared length
    // of 100 with 50 bytes of data is refused.
    if (static_cast<juce::int64> (declared) > static_cast<juce::int64> (sizeInBytes) - headerSize)
        return nullptr;

    if (juce::ByteOrder::littleEndianInt (data) != xmlMagicNumber || declared == 0)
        return nullptr;

    // Only the declared bytes are parsed; any bytes after them are ignored.
    return XmlText::Parse (
        std::string_view (static_cast<const char*> (data) + headerSize, static_cast<std::size_t> (declared)));
}
} // namespace HostStateBlob
