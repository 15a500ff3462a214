#pragma once

#include <JuceHeader.h>

#include <memory>
#include <string_view>

// The framework's XML parser for text from outside (host state, preset files).
namespace XmlText
{
// The document in the text, read up to its first zero byte as the framework's text class
// does. Nullptr when there is no document.
std::unique_ptr<juce::XmlElement> Parse (std::string_view text);
} // namespace XmlText
