#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace emulator
{
// Reads the query of "/knob?c/v/c/v...": control numbers as decimal integers, values in the
// classic "C" form including exponents ("1e-05"). A pair that does not read is skipped.
std::vector<std::pair<int, double>> ParseKnobQuery (const std::string& query);

std::optional<int> ParseInteger (const std::string& text);
// The whole text must be one finite number.
std::optional<double> ParseNumber (const std::string& text);
} // namespace emulator
