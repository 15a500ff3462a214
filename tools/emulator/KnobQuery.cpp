/*
 * Parses the knob query by splitting it at every slash and reading alternate parts as a control
 * number and a value. Each part has to read completely, so stray text never becomes a number.
 */
#include "KnobQuery.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

namespace emulator
{
namespace
{
std::vector<std::string> SplitAtSlashes (const std::string& text)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true)
    {
        const auto slash = text.find ('/', start);
        // Empty parts are kept: "" gives one empty part, and "1/" gives "1" and "", so the control
        // and value positions stay paired.
        parts.push_back (text.substr (start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos)
            return parts;
        start = slash + 1;
    }
}
} // namespace

std::optional<int> ParseInteger (const std::string& text)
{
    std::string::size_type position = (! text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    // A lone sign is rejected. Ten characters at most keeps stoll within range; "9999999999" still
    // reads but exceeds int and is refused below.
    if (position >= text.size() || text.size() > 10)
        return std::nullopt;
    for (auto index = position; index < text.size(); ++index)
        if (! std::isdigit (static_cast<unsigned char> (text[index])))
            return std::nullopt;
    const auto value = std::stoll (text);
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int> (value);
}

std::optional<double> ParseNumber (const std::string& text)
{
    // Leading space is refused because >> would skip it. The peek test then refuses trailing text
    // such as "0.5x" or "0.5 ", and the classic locale keeps '.' as the decimal point.
    if (text.empty() || std::isspace (static_cast<unsigned char> (text[0])))
        return std::nullopt;
    std::istringstream stream (text);
    stream.imbue (std::locale::classic());
    double value = 0.0;
    stream >> value;
    if (stream.fail() || stream.peek() != std::char_traits<char>::eof() || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

std::vector<std::pair<int, double>> ParseKnobQuery (const std::string& query)
{
    const auto parts = SplitAtSlashes (query);
    std::vector<std::pair<int, double>> pairs;
    // "3/0.5/x/1/7" yields only (3, 0.5): "x" is no integer, so its pair is skipped, and the
    // unpaired "7" is dropped.
    for (std::size_t index = 0; index + 1 < parts.size(); index += 2)
    {
        const auto control = ParseInteger (parts[index]);
        const auto value = ParseNumber (parts[index + 1]);
        if (control && value)
            pairs.emplace_back (*control, *value);
    }
    return pairs;
}
} // namespace emulator
