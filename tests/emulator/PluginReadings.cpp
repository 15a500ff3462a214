/*
 * Reads values out of device replies by fixed markers and offsets, so the tests check emulator
 * output against a reader that is separate from the emulator's writer. Most helpers find a marker
 * and take a fixed number of characters after it through ValueAfter. ParseState walks a state
 * message's table of 22 records of 5 numbers by commas, then reads the comp pair and clip that
 * follow.
 */
#include "PluginReadings.h"

#include <algorithm>
#include <cstdlib>

namespace readings
{
namespace
{
std::optional<float> LeadingFloat (const std::string& text)
{
    char* end = nullptr;
    const float value = std::strtof (text.c_str(), &end);
    // strtof leaves end at the start when it reads no number; that case gives nullopt rather than
    // 0.
    if (end == text.c_str())
        return std::nullopt;
    return value;
}
} // namespace

std::string ValueAfter (const std::string& text, const std::string& marker, std::size_t offset, std::size_t count)
{
    const auto position = text.find (marker);
    // Example: a marker at 20 with offset 7 in a 25-character text gives 27 ≥ 25, so the result is
    // empty. substr trims count at the end of the text.
    if (position == std::string::npos || position + offset >= text.size())
        return {};
    return text.substr (position + offset, count);
}

std::string Serial (const std::string& dinfoReply) { return ValueAfter (dinfoReply, "{SNR: ", 7, 10); }

std::string DeviceName (const std::string& dinfoReply)
{
    const auto name = ValueAfter (dinfoReply, "dname:", 8, 30);
    // The name is cut at the first quote, so for a name shorter than 30 characters the closing
    // quote and what follows are dropped.
    return name.substr (0, name.find ('"'));
}

std::string HardwareAddress (const std::string& dinfoReply) { return ValueAfter (dinfoReply, "mac:", 6, 17); }

// atoi gives 0 when the text has no leading digits, including when ValueAfter returned empty.
int Port (const std::string& infoReply) { return std::atoi (ValueAfter (infoReply, "port", 7, 5).c_str()); }

std::optional<float> Balance (const std::string& balanceReply)
{
    const auto position = balanceReply.find ("e\": ");
    // A marker at position 0 counts as absent. The number is read from at most 5 characters,
    // starting 5 past the marker's start.
    if (position == std::string::npos || position == 0 || position + 5 >= balanceReply.size())
        return std::nullopt;
    return LeadingFloat (balanceReply.substr (position + 5, 5));
}

std::optional<std::string> DiscoverySerial (const std::string& reply, const std::string& shortName)
{
    // Only the text before the first NUL counts.
    auto text = reply.substr (0, reply.find ('\0'));
    const auto colon = text.find (':');
    // Without a colon there is no serial. Otherwise the text from the colon on is kept, then cut
    // after its first quote if it has one.
    text = colon == std::string::npos ? std::string() : text.substr (colon);
    const auto quote = text.find ('"');
    if (quote != std::string::npos)
        text = text.substr (quote + 1);
    if (text.find (shortName) == std::string::npos)
        return std::nullopt;
    // The serial runs to the next quote, or to the end of the text if there is none.
    return text.substr (0, text.find ('"'));
}

State ParseState (const std::string& message)
{
    State state;
    const auto brace = message.find ('{');
    // The text starts at the first brace; with no brace nothing is left and every record stays 0.
    std::string rest = brace == std::string::npos ? std::string() : message.substr (brace);

    const auto openingQuote = rest.find ('"');
    const auto closingQuote = openingQuote == std::string::npos ? std::string::npos : rest.find ('"', openingQuote + 1);
    if (closingQuote != std::string::npos)
        rest = rest.substr (std::min (rest.size(), closingQuote + 1 + openingQuote));
    const auto tableOpening = rest.find ("[[");
    // "[[" is skipped only when it begins at position 0 or 1.
    if (tableOpening == 0 || tableOpening == 1)
        rest = rest.substr (2);

    for (auto& record : state.records)
        for (auto& number : record)
        {
            // Each number is the text up to the next comma, cut at a ']' unless the token starts
            // with one, then read by atoi. For example, "3],[4,..." gives token "3]", which
            // becomes 3, and 2 + 2 = 4 characters are dropped, leaving "4,...".
            const auto comma = rest.find (',');
            auto token = rest.substr (0, comma);
            const auto tokenLength = token.size();
            const auto bracket = token.find (']');
            if (bracket != std::string::npos && bracket > 0)
                token = token.substr (0, bracket);
            number = std::atoi (token.c_str());
            // Drops the token, the comma and one more character, which skips the '[' of the next
            // record; at the end only one character is dropped.
            const auto dropped = tokenLength + (comma == std::string::npos ? 1 : 2);
            rest = rest.substr (std::min (rest.size(), dropped));
        }

    const auto comp = message.find ("comp");
    // The comp pair is read from the first '[' after "comp", searched in the whole message rather
    // than in what the table loop left.
    const auto square = comp == std::string::npos ? std::string::npos : message.find ('[', comp);
    if (square == std::string::npos)
        return state;
    const auto afterSquare = message.substr (square + 1);
    const auto comma = afterSquare.find (',');
    if (comma != std::string::npos)
    {
        // Both values are set only when a comma separates them; otherwise both stay unset.
        state.compFirst = LeadingFloat (afterSquare.substr (0, comma));
        state.compSecond = LeadingFloat (afterSquare.substr (comma + 1));
    }
    const auto clip = afterSquare.find ("clip");
    // The clip number is read from 6 characters past the start of "clip". It stays unset when
    // "clip" is missing or sits too close to the end.
    if (clip != std::string::npos && clip + 6 < afterSquare.size())
        state.clip = std::atoi (afterSquare.substr (clip + 6).c_str());
    return state;
}
} // namespace readings
