/*
 * Converts numbers to and from text without consulting the host locale. Writing uses to_string and
 * a stream imbued with the classic locale. Reading skips blanks and a sign by hand, then collects
 * digits itself for ints or hands the rest to from_chars for floats, which never looks at the
 * locale.
 */
#include "core/Conversions.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

namespace
{
// The C locale's white space, tested directly so no locale is involved.
bool isBlank (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool startsWithNoCase (const char* at, const char* end, const char* word) noexcept
{
    for (; *word != '\0'; ++word, ++at)
        if (at == end || std::tolower (static_cast<unsigned char> (*at)) != *word)
            return false;
    return true;
}
} // namespace

std::string IntToString (int value) { return std::to_string (value); }

std::string FloatToString (float value)
{
    std::ostringstream stream;
    stream.imbue (std::locale::classic());
    stream << value;
    return stream.str();
}

int StringToInt (const std::string& text)
{
    auto at = text.begin();
    while (at != text.end() && isBlank (*at))
        ++at;

    bool negative = false;
    if (at != text.end() && (*at == '+' || *at == '-'))
        negative = *at++ == '-';

    if (at == text.end() || ! std::isdigit (static_cast<unsigned char> (*at)))
        return 0;

    long long value = 0;
    for (; at != text.end() && std::isdigit (static_cast<unsigned char> (*at)); ++at)
    {
        value = value * 10 + (*at - '0');
        // Stopping at INT_MAX + 1 keeps long digit runs from overflowing while still admitting
        // "-2147483648".
        if (value > static_cast<long long> (std::numeric_limits<int>::max()) + 1)
            return 0;
    }

    value = negative ? -value : value;

    // A positive 2147483648 passes the loop and is refused here.
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return 0;

    return static_cast<int> (value);
}

std::optional<float> StringToFloat (const std::string& text)
{
    const char* at = text.data();
    const char* const end = text.data() + text.size();

    while (at != end && isBlank (*at))
        ++at;

    bool negative = false;
    if (at != end && (*at == '+' || *at == '-'))
        negative = *at++ == '-';

    // from_chars would read "0" of "0x1p3" and the special words; neither is a setting.
    if (startsWithNoCase (at, end, "0x") || startsWithNoCase (at, end, "nan") || startsWithNoCase (at, end, "inf"))
        return std::nullopt;

    // from_chars accepts a minus, so a second sign as in "--5" is refused first.
    if (at == end || *at == '-' || *at == '+')
        return std::nullopt;

    float value = 0.0f;
    const auto result = std::from_chars (at, end, value, std::chars_format::general);

    if (result.ec != std::errc() || ! std::isfinite (value))
        return std::nullopt;

    // The sign was consumed above: "-2.5" parses 2.5 and returns -2.5.
    return negative ? -value : value;
}
