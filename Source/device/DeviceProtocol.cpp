/*
 * Builds the request text and reads values out of raw device replies. readAfter is the shared step
 * of every reader that has a fixed offset: it finds a marker's first occurrence and cuts a bounded
 * text at a fixed distance from it. parseOctet is the strict decimal check behind ParseIpv4.
 * Conversions turn the cut texts into numbers.
 */
#include "device/DeviceProtocol.h"

#include "core/Conversions.h"

namespace
{
// The text of at most maxLength characters that starts offset characters after the
// first occurrence of marker; empty when the reply ends before it.
std::optional<std::string> readAfter (const std::string& reply, const char* marker, std::size_t offset,
                                      std::size_t maxLength)
{
    // Only the first occurrence counts, so a marker that appears earlier, for example in a header,
    // wins.
    const auto position = reply.find (marker);
    if (position == std::string::npos)
        return std::nullopt;

    // The offset counts from the marker's first character. For example, "{SNR: " is 6 characters,
    // so offset 7 also skips the opening quote, and in {SNR: "AB12345678" the start lands on A.
    const auto start = position + offset;
    // A found marker with nothing after it gives an empty text, not nothing, so callers can tell
    // the two cases apart.
    if (start >= reply.size())
        return std::string();

    // substr stops at the end of the reply, so a value cut short by the reply's end comes back
    // shorter than maxLength.
    return reply.substr (start, maxLength);
}

std::optional<std::uint8_t> parseOctet (const std::string& text)
{
    // One to three characters, and no leading zero unless the octet is exactly "0". So "0" passes,
    // while "010" and "" are refused.
    if (text.empty() || text.size() > 3 || (text.size() > 1 && text[0] == '0'))
        return std::nullopt;

    int value = 0;
    for (const auto c : text)
    {
        if (c < '0' || c > '9')
            return std::nullopt;
        // At most three digits, so the value stays at or below 999 and cannot overflow. Values
        // from 256 up are refused below.
        value = value * 10 + (c - '0');
    }

    if (value > 255)
        return std::nullopt;
    return static_cast<std::uint8_t> (value);
}
} // namespace

namespace DeviceProtocol
{
std::string RequestText (const std::string& page, const std::string& address)
{
    return "GET " + page + " HTTP/1.1\r\nHost:" + address + "\r\nContent-Length:0\r\nConnection: close\r\n\r\n";
}

std::optional<Ipv4> ParseIpv4 (const std::string& text)
{
    Ipv4 octets {};
    std::size_t start = 0;

    for (std::size_t index = 0; index < octets.size(); ++index)
    {
        // The last octet runs to the end of the text, so anything extra fails there. For example,
        // "1.2.3.4.5" leaves "4.5", which parseOctet refuses, and "127.1" fails earlier when no
        // further dot is found.
        const auto last = index + 1 == octets.size();
        const auto end = last ? text.size() : text.find ('.', start);
        if (end == std::string::npos)
            return std::nullopt;

        const auto octet = parseOctet (text.substr (start, end - start));
        if (! octet)
            return std::nullopt;

        octets[index] = *octet;
        // Moves past the dot. After the last octet this value is never used.
        start = end + 1;
    }

    return octets;
}

bool IsNotFound (const std::string& reply) { return reply.find (notFoundText) != std::string::npos; }

std::optional<std::string> SerialFromDinfo (const std::string& reply) { return readAfter (reply, "{SNR: ", 7, 10); }

std::optional<std::string> DeviceNameFromDinfo (const std::string& reply)
{
    // Offset 8 covers "dname:" (6 characters), the blank and the opening quote. The name then ends
    // at its closing quote, or after 30 characters.
    auto name = readAfter (reply, "dname:", 8, 30);
    if (name)
        name = name->substr (0, name->find ('"'));
    return name;
}

std::optional<std::string> MacFromDinfo (const std::string& reply) { return readAfter (reply, "mac:", 6, 17); }

std::optional<int> PortFromInfo (const std::string& reply)
{
    // Offset 7 covers "port" (4 characters), the closing quote, the colon and the blank.
    const auto text = readAfter (reply, "port", 7, 5);
    if (! text)
        return std::nullopt;
    return StringToInt (*text);
}

std::optional<float> BalanceFromReply (const std::string& reply)
{
    const auto position = reply.find ("e\": ");
    // A marker at position 0 is refused. The value starts five characters after the marker: its
    // four characters plus one more.
    if (position == std::string::npos || position == 0)
        return std::nullopt;

    const auto start = position + 5;
    if (start >= reply.size())
        return std::nullopt;

    return StringToFloat (reply.substr (start, 5));
}
} // namespace DeviceProtocol
