#pragma once

#include <optional>
#include <string>

// Reads the balance from the device's "/balance" reply: the up to five characters that
// start five after the first `e": ` (the device writes two blanks before the number).
class BalanceReply
{
public:
    // Empty when the marker is missing or first in the text, the reply ends before the
    // value, or the value is no number: the balance shown stays as it was.
    static std::optional<float> Read (const std::string& reply);
};
