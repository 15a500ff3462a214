#include "presets/XmlText.h"

#include <limits>

namespace XmlText
{
std::unique_ptr<juce::XmlElement> Parse (std::string_view text)
{
    text = text.substr (0, text.find ('\0'));

    if (text.size() > static_cast<std::size_t> (std::numeric_limits<int>::max()))
        return nullptr;

    juce::XmlDocument parser (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));
    return parser.getDocumentElement();
}
} // namespace XmlText
