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

        if (text.empty())
            text = "/knob?" + IntToString (pair.control) + "/" + FloatToString (pair.value);
        else
            text +=
                "/" + IntToString (pair.control) + "/" + IntToString (*DeviceValueMapping::TruncateToInt (pair.value));
    }

    return text;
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
