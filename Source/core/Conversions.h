#pragma once

#include <optional>
#include <string>

// Number and text conversions shared by the settings files, the host state, the preset
// files, the device requests and the log. They read and write the classic "C" form
// whatever locale the host has set: a host running in German must not read "0.5" as 0.

// Decimal form, "-" for negatives, no grouping.
std::string IntToString (int value);

// Six significant digits, trailing zeros dropped, fixed or scientific as the general
// format chooses: 0.1 -> "0.1", 1234567 -> "1.23457e+06", 0.00001 -> "1e-05".
std::string FloatToString (float value);

// Optional leading white space, an optional sign and decimal digits; what follows is
// ignored. A text that does not start with a number, or one outside the int range, gives 0.
int StringToInt (const std::string& text);

// The longest leading decimal or scientific float after optional white space; what
// follows is ignored. Empty when there is no such number, when it is out of the float
// range, or when it is nan, inf or a hexadecimal float.
std::optional<float> StringToFloat (const std::string& text);
