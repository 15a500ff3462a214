#include "core/DeviceMessageParser.h"

#include "core/Conversions.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

// The needle curve must give the same last bit on every build: a fused multiply-add
// would round once where the meter scale was made with two roundings. GCC ignores this
// pragma; the build passes -ffp-contract=off for this file instead.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#endif

namespace
{
constexpr auto npos = std::string_view::npos;

bool IsBlank (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool IsDigit (char c) noexcept { return c >= '0' && c <= '9'; }

std::string_view DropFront (std::string_view text, std::size_t count) noexcept
{
    return text.substr (std::min (count, text.size()));
}

bool HasAt (std::string_view text, std::size_t position, std::string_view word) noexcept
{
    return position <= text.size() && text.substr (position, word.size()) == word;
}

// Reads like atoi (blanks, a sign, digits, up to the first other character), but a
// number beyond the int range saturates instead of overflowing. Empty without digits.
std::optional<int> ReadInteger (std::string_view text) noexcept
{
    std::size_t at = 0;
    while (at < text.size() && IsBlank (text[at]))
        ++at;

    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';

    if (at == text.size() || ! IsDigit (text[at]))
        return std::nullopt;

    const long long limit = negative ? -static_cast<long long> (INT_MIN) : static_cast<long long> (INT_MAX);
    long long magnitude = 0;
    for (; at < text.size() && IsDigit (text[at]); ++at)
        magnitude = std::min (limit, magnitude * 10 + (text[at] - '0'));

    return static_cast<int> (negative ? -magnitude : magnitude);
}

// The name in quotes after the "{", then as many characters as stood before its
// opening quote (the ":" of the device's messages).
std::string_view DropName (std::string_view body) noexcept
{
    const auto opening = body.find ('"');
    if (opening == npos)
        return {};

    const auto closing = body.find ('"', opening + 1);
    if (closing == npos)
        return {};

    return DropFront (DropFront (body, closing + 1), opening);
}

void ReadTable (std::string_view text, ParsedDeviceMessage& message) noexcept
{
    const auto open = text.find ('{');
    if (open == npos)
        return;

    message.hasTable = true;
    auto rest = DropName (text.substr (open));

    if (HasAt (rest, 0, "[[") || HasAt (rest, 1, "[["))
        rest = DropFront (rest, 2);

    // Every number is followed by a comma and one more character (a blank, or the
    // "[" of the next record); a missing number reads as 0.
    for (auto& record : message.table)
        for (auto& field : record)
        {
            const auto comma = rest.find (',');
            auto token = rest.substr (0, comma);

            const auto bracket = token.find (']');
            if (bracket != npos && bracket > 0)
                token = token.substr (0, bracket);

            field = static_cast<float> (ReadInteger (token).value_or (0));
            rest = comma == npos ? std::string_view {} : DropFront (rest, comma + 2);
        }

    // Compared as a float first: the value may be any int, and only 0..23 is a mode.
    const auto modeValue = message.table[ParsedDeviceMessage::modeControl][DeviceControl::value];
    if (modeValue >= 0.0f && modeValue < 24.0f)
    {
        const auto mode = static_cast<int> (modeValue);
        message.dualMono = mode >= 12;
        message.mode = message.dualMono ? mode - 12 : mode;
    }
}

std::optional<float> ReadNeedle (std::string_view text)
{
    const auto reading = StringToFloat (std::string (text));
    if (! reading)
        return std::nullopt;

    // A reading near the float limit would turn the needle into an infinite angle.
    const auto needle = DeviceMessageParser::NeedleCurve (*reading / 1000.0f);
    if (! std::isfinite (needle))
        return std::nullopt;

    return needle;
}

void ReadCompressionAndClip (std::string_view text, ParsedDeviceMessage& message)
{
    const auto comp = text.find ("comp");
    if (comp == npos)
        return;

    const auto open = text.find ('[', comp);
    if (open == npos)
        return;

    const auto numbers = text.substr (open + 1);
    const auto comma = numbers.find (',');
    message.needle1 = ReadNeedle (numbers.substr (0, comma));
    if (comma != npos)
        message.needle2 = ReadNeedle (numbers.substr (comma + 1));

    // The value stands after "clip", a double quote and a colon.
    const auto clip = numbers.find ("clip");
    if (clip == npos)
        return;

    const auto value = ReadInteger (DropFront (numbers, clip + 6));
    if (value && *value >= 0 && *value <= ParsedDeviceMessage::clipMaximum)
        message.clip = *value;
}
} // namespace

ParsedDeviceMessage DeviceMessageParser::Parse (std::string_view text) noexcept
{
    ParsedDeviceMessage message;
    ReadTable (text, message);
    ReadCompressionAndClip (text, message);
    return message;
}

float DeviceMessageParser::NeedleCurve (float x) noexcept
{
    const float o = -x;
    const float a = static_cast<float> (1.0 - static_cast<double> (o) / 20.0);

    const float square = a * a;
    const float a6 = square * square * square;

    const float d = 1.0f - a6;
    const float b = static_cast<float> (static_cast<double> (d) + static_cast<double> (o) / 57.0);

    // 400/27 in single precision.
    float needle = b * 14.814815f * -1.0f;

    // Below -21 the scale is linear.
    if (x < -21.0f)
    {
        const float s = x + 21.0f;
        needle = static_cast<float> (static_cast<double> (s) * 1.5 + static_cast<double> (needle));
    }

    return needle;
}
