#pragma once

#include <functional>

// Asks the user whether an existing preset file may be replaced. The answer arrives
// later on the message thread: 1 for "Ok", any other value for no. Nothing waits
// for it, as the product runs without modal loops.
class ReplaceQuestion
{
public:
    virtual ~ReplaceQuestion() = default;

    virtual void Ask (std::function<void (int result)> onAnswer) = 0;
};
