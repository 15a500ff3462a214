/*
 * Converts the settings file text to and from values. Parse cuts five values by position, one per
 * pass of CutValue, each pass eating the text up to and including the next ";". Text writes six
 * lines in the same order, so a file Text wrote reads back as size, knob resolution, serial, fps
 * and zero preset; the sixth, MonoMode, is written but not read by Parse. Knob resolution
 * round-trips only as a whole number through KnobResolutionNumber.
 */
#include "core/GuiSettingsFile.h"

#include <cmath>

#include "core/Conversions.h"

namespace GuiSettingsFile
{
bool IsKnobResolution (float value) noexcept
{
    return std::isfinite (value) && value >= lowestKnobResolution && value <= highestKnobResolution;
}

// Example: 12.7 gives 12, 2000 gives 1000, -3 and nan give 0.
int KnobResolutionNumber (float value) noexcept
{
    // Converting a float outside the int range (or nan) to int is undefined.
    if (std::isnan (value) || value <= lowestKnobResolution)
        return static_cast<int> (lowestKnobResolution);
    if (value >= highestKnobResolution)
        return static_cast<int> (highestKnobResolution);
    return static_cast<int> (value);
}

namespace
{
// Example: with "Size = 0.1;\r\nKnob ..." the "=" is at 5 and the ";" at 10, so the value is
// "0.1", and the rest begins with "\r\n" for the next pass.
std::optional<std::string> CutValue (std::string& rest)
{
    const auto semicolon = rest.find (';');
    if (semicolon == std::string::npos)
        return std::nullopt;

    const auto equals = rest.find ('=');
    std::optional<std::string> value;

    // The "=" is searched from the start of the rest, so one that lies past the ";" gives no
    // value. "a=;" gives none, while "a = ;" gives an empty text.
    if (equals != std::string::npos && equals < semicolon && equals + 2 <= semicolon)
        value = rest.substr (equals + 2, semicolon - (equals + 2));

    // Done even when no value was found, so one bad line never shifts the later values.
    rest = rest.substr (semicolon + 1);
    return value;
}
} // namespace

Loaded Parse (const std::string& text)
{
    std::string rest = text;
    std::optional<std::string> values[5];
    for (auto& value : values)
        value = CutValue (rest);
    // Bound in file order; a missing value leaves its optional empty.
    const auto& [size, resolution, serial, fps, zeroPreset] = values;

    Loaded loaded;
    if (size)
        if (const auto number = StringToFloat (*size); number && *number >= 0.0f && *number <= highestSize)
            loaded.size = *number;

    if (resolution)
        if (const auto number = StringToInt (*resolution); IsKnobResolution (static_cast<float> (number)))
            loaded.knobResolution = static_cast<float> (number);

    // Passed through as cut, which may be empty text or missing.
    loaded.serial = serial;

    // An empty value is left out; any other is taken and checked later by the shared state.
    if (fps && ! fps->empty())
        loaded.fps = StringToInt (*fps);

    // Only exactly "0" turns it off: "00", " 0" or a missing value leave it on.
    loaded.zeroPreset = ! (zeroPreset && *zeroPreset == "0");
    return loaded;
}

std::string Text (const Values& values)
{
    // Every line ends in CR LF, and "key = " puts the value two characters after the "=", as Parse
    // expects.
    return "Size = " + FloatToString (values.size) + ";\r\n" +
           "Knob Resolution = " + IntToString (KnobResolutionNumber (values.knobResolution)) + ";\r\n" +
           "Serial = " + values.serial + ";\r\n" + "FPS = " + IntToString (values.fps) + ";\r\n" +
           "ZeroPreset = " + IntToString (values.zeroPreset ? 1 : 0) + ";\r\n" +
           "MonoMode = " + IntToString (values.monoMode ? 1 : 0) + ";\r\n";
}
} // namespace GuiSettingsFile
