#pragma once

#include <JuceHeader.h>

#include <cstddef>
#include <memory>

// The preset file on disk: an XML document written with fixed settings, and the
// lenient reader that finds the "Root" document inside a file's bytes.
class PresetFile
{
public:
    // UTF-8 declaration, no document type, lines wrapped at 5000, CR LF line ends.
    static juce::XmlElement::TextFormat Format();

    // Writes the document to a temporary file beside the target and renames it into
    // place, so a failed write leaves an existing preset whole. Refuses an empty
    // path and a folder. On failure, whyNot says why.
    static bool Write (const juce::XmlElement& document, const juce::File& file, juce::String& whyNot);

    // The document in a preset file's bytes: the text ends at the first zero byte, and
    // the document starts at the first "<Root>" found from the second character on.
    // Nullptr when there is no such document, or when its text is not well-formed UTF-8.
    static std::unique_ptr<juce::XmlElement> Parse (const void* data, std::size_t size);

    // Any file may be chosen on the preset page; a preset is a few hundred bytes, and a
    // larger file is not read into memory on the message thread.
    static constexpr juce::int64 largestFile = 1 << 20;

    // Parse of the whole file; nullptr when it cannot be read or is larger than largestFile.
    static std::unique_ptr<juce::XmlElement> Read (const juce::File& file);
};
