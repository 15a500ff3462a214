#pragma once

#include <cmath>
#include <optional>
#include <string>

#include "emulator/KnobQuery.h"

// What the benchmarks read from the requests an emulated device logged.
namespace bench
{
// The path of a request ("GET /knob?3/10 HTTP/1.1 ..." gives "/knob?3/10").
inline std::string PathOf (const std::string& request)
{
    const auto start = request.find (' ') + 1;
    return request.substr (start, request.find (' ', start) - start);
}

inline bool IsKnobRequest (const std::string& request) { return PathOf (request).rfind ("/knob?", 0) == 0; }

// The value a knob request sets the control to; the last one when it names the control twice.
inline std::optional<double> KnobValueIn (const std::string& request, int control)
{
    if (! IsKnobRequest (request))
        return std::nullopt;

    std::optional<double> value;
    const auto path = PathOf (request);
    for (const auto& [named, set] : emulator::ParseKnobQuery (path.substr (path.find ('?') + 1)))
        if (named == control)
            value = set;
    return value;
}

inline bool IsNear (double a, double b) { return std::abs (a - b) < 0.01; }
} // namespace bench
