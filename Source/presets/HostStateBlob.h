#pragma once

#include <JuceHeader.h>

#include <memory>

// The host state as the host hands it back: the framework's binary form of an XML document
// (a magic number, the text length, the UTF-8 text), read without the processor.
namespace HostStateBlob
{
// The document of a blob, or nullptr. Refused: no data or no bytes; a blob shorter than
// the text length in its own header (cut off: the framework's lenient parser would take
// "<Root><Knob0>0.5</K" as a whole document and a part of a state would be applied); a
// blob that is not the framework's XML form; a text that is not well-formed UTF-8.
std::unique_ptr<juce::XmlElement> Parse (const void* data, int sizeInBytes);
} // namespace HostStateBlob
