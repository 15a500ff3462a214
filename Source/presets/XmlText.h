#pragma once

#include <JuceHeader.h>

#include <memory>
#include <string_view>

// The framework's XML parser for text from outside (host state, preset files).
namespace XmlText
{
// The document in the text, read up to its first zero byte as the framework's text class
// does. Nullptr when there is no document, and for texts the parser mishandles: text that
// is not well-formed UTF-8 (it walks past the end), a processing instruction after the
// first element starts (one followed by text keeps it looping), a document type, and a
// "&" that starts no reference the framework's writer makes (the five named ones and
// character numbers).
std::unique_ptr<juce::XmlElement> Parse (std::string_view text);
} // namespace XmlText
