#include "presets/XmlText.h"

#include <cctype>
#include <cstdint>
#include <limits>

#include "core/Utf8.h"

namespace XmlText
{
namespace
{
// Where the first element starts: the first "<" that opens no declaration, instruction,
// comment or document type.
std::size_t FirstElement (std::string_view text)
{
    for (auto at = text.find ('<'); at != std::string_view::npos; at = text.find ('<', at + 1))
        if (at + 1 < text.size() && text[at + 1] != '?' && text[at + 1] != '!')
            return at;
    return std::string_view::npos;
}

bool StartsWithNoCase (std::string_view text, std::string_view word)
{
    if (text.size() < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::tolower (static_cast<unsigned char> (text[i])) != word[i])
            return false;
    return true;
}

// "#" and decimal digits, or "#x" and hexadecimal ones, then ";", naming a character other
// than zero, a surrogate or one above U+10FFFF.
bool IsCharacterReference (std::string_view reference)
{
    const bool hexadecimal = reference.size() > 1 && (reference[1] == 'x' || reference[1] == 'X');
    const auto digits = reference.substr (hexadecimal ? 2 : 1);
    const auto end = digits.find (';');
    if (end == 0 || end == std::string_view::npos || end > 8)
        return false;

    std::uint32_t code = 0;
    for (const auto c : digits.substr (0, end))
    {
        const auto digit = static_cast<unsigned char> (c);
        if (hexadecimal ? ! std::isxdigit (digit) : ! std::isdigit (digit))
            return false;
        const auto value = std::isdigit (digit) ? digit - '0' : std::tolower (digit) - 'a' + 10;
        code = code * (hexadecimal ? 16u : 10u) + static_cast<std::uint32_t> (value);
    }
    return code != 0 && code <= 0x10ffffu && (code < 0xd800u || code > 0xdfffu);
}

// The references the framework's writer makes; its reader of any other runs off the end
// of the text or puts characters into a text that no text can hold.
bool AreKnownReferences (std::string_view text)
{
    for (auto at = text.find ('&'); at != std::string_view::npos; at = text.find ('&', at + 1))
    {
        const auto reference = text.substr (at + 1);
        const bool named = StartsWithNoCase (reference, "amp;") || StartsWithNoCase (reference, "lt;") ||
                           StartsWithNoCase (reference, "gt;") || StartsWithNoCase (reference, "quot;") ||
                           StartsWithNoCase (reference, "apos;");
        if (! named && ! (reference.size() > 0 && reference[0] == '#' && IsCharacterReference (reference)))
            return false;
    }
    return true;
}

// What the framework's parser cannot be trusted with, and our documents never hold: a
// processing instruction inside an element followed by text (it loops forever), a
// document type, whose entities it expands with a reader of its own, and references other
// than the ones its writer makes.
bool HasUnsafeMarkup (std::string_view text)
{
    if (text.find ("<!DOCTYPE") != std::string_view::npos || ! AreKnownReferences (text))
        return true;
    const auto element = FirstElement (text);
    return element != std::string_view::npos && text.find ("<?", element) != std::string_view::npos;
}
} // namespace

std::unique_ptr<juce::XmlElement> Parse (std::string_view text)
{
    text = text.substr (0, text.find ('\0'));

    if (text.size() > static_cast<std::size_t> (std::numeric_limits<int>::max()) || ! Utf8::IsWellFormed (text) ||
        HasUnsafeMarkup (text))
        return nullptr;

    juce::XmlDocument parser (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));
    return parser.getDocumentElement();
}
} // namespace XmlText
