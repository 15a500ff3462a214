/*
 * Writes knob request texts from control and value pairs, leaving out values that are not finite.
 * It reads such texts back and accepts a reading only when writing the pairs again gives the very
 * same text. Brightness and balance each write a single request of fixed form.
 */
#include "core/KnobRequestBuilder.h"

#include <cmath>

#include "core/Conversions.h"
#include "core/DeviceSwitches.h"
#include "core/DeviceValueMapping.h"

std::string KnobRequestBuilder::KnobRequest (const std::vector<ControlValue>& pairs)
{
    std::string text;

    for (const auto& pair : pairs)
    {
        if (! std::isfinite (pair.value))
            continue;

        // Only the first written pair keeps FloatToString's precision; pairs {3, 0.5} and {4, 2.7}
        // give "/knob?3/", the 0.5 as FloatToString writes it, then "/4/2".
        if (text.empty())
            text = "/knob?" + IntToString (pair.control) + "/" + FloatToString (pair.value);
        else
            text +=
                "/" + IntToString (pair.control) + "/" + IntToString (*DeviceValueMapping::TruncateToInt (pair.value));
    }

    return text;
}

std::optional<std::vector<KnobRequestBuilder::ControlValue>>
KnobRequestBuilder::ReadKnobRequest (const std::string& text)
{
    static const std::string prefix = "/knob?";
    if (text.compare (0, prefix.size(), prefix) != 0)
        return std::nullopt;

    std::vector<std::string> fields;
    // Splits at every slash after the prefix; substr with npos takes the rest, and a trailing
    // slash leaves an empty last field.
    for (size_t start = prefix.size();;)
    {
        const auto slash = text.find ('/', start);
        fields.push_back (text.substr (start, slash - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }

    // An odd count leaves a control without its value.
    if (fields.size() % 2 != 0)
        return std::nullopt;

    std::vector<ControlValue> pairs;
    for (size_t i = 0; i < fields.size(); i += 2)
    {
        const auto value = StringToFloat (fields[i + 1]);
        if (! value)
            return std::nullopt;
        // The control field is not checked here; the rewrite below rejects the text when the pairs
        // do not reproduce it.
        pairs.push_back ({ StringToInt (fields[i]), *value });
    }

    // The readers above skip what they do not understand; writing the pairs again shows
    // whether they stand for the whole text.
    if (KnobRequest (pairs) != text)
        return std::nullopt;

    return pairs;
}

std::optional<std::string> KnobRequestBuilder::BrightnessRequest (float brightness)
{
    const auto value = DeviceValueMapping::TruncateToInt (brightness);
    if (! value)
        return std::nullopt;
    return "/knob?" + IntToString (DeviceSwitches::brightnessControl) + "/" + IntToString (*value);
}

std::optional<std::string> KnobRequestBuilder::BalanceRequest (float balance)
{
    if (! std::isfinite (balance))
        return std::nullopt;
    return "/balance?" + FloatToString (balance);
}
