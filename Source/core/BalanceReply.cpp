/*
 * Takes the five characters that follow the first balance marker and one more blank, and parses
 * them with StringToFloat.
 */
#include "core/BalanceReply.h"

#include "core/Conversions.h"

std::optional<float> BalanceReply::Read (const std::string& reply)
{
    const auto position = reply.find ("e\": ");
    if (position == std::string::npos || position == 0)
        return std::nullopt;

    const auto start = position + 5;
    if (start >= reply.size())
        return std::nullopt;

    return StringToFloat (reply.substr (start, 5));
}
