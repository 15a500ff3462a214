/*
 * Fuzz entry that feeds any bytes to DeviceMessageParser::Parse and aborts when the result breaks
 * what its callers rely on. A table must be reported exactly when the text holds '{', with no mode
 * when there is no table. The mode must be noMode or 0 to 11, the clip must lie within 0 to
 * clipMaximum, and both needles must be finite.
 */
#include "core/DeviceMessageParser.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// Besides the sanitizers' findings, a parse whose result breaks what the caller relies
// on counts as a finding too.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string_view text (reinterpret_cast<const char*> (data), size);
    const auto parsed = DeviceMessageParser::Parse (text);

    const bool brace = text.find ('{') != std::string_view::npos;
    const bool modeInRange = parsed.mode == ParsedDeviceMessage::noMode || (parsed.mode >= 0 && parsed.mode <= 11);
    const bool clipInRange = ! parsed.clip || (*parsed.clip >= 0 && *parsed.clip <= ParsedDeviceMessage::clipMaximum);
    const bool needlesFinite =
        (! parsed.needle1 || std::isfinite (*parsed.needle1)) && (! parsed.needle2 || std::isfinite (*parsed.needle2));

    if (parsed.hasTable != brace || ! modeInRange || ! clipInRange || ! needlesFinite ||
        (! parsed.hasTable && parsed.mode != ParsedDeviceMessage::noMode))
        std::abort();

    return 0;
}
