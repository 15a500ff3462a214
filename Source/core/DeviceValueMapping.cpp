#include "core/DeviceValueMapping.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
const std::array<float, 5>* findControl (const DeviceControlTable& table, bool tableValid, int control) noexcept
{
    if (! tableValid || control < 0 || control >= DeviceControl::count)
        return nullptr;
    return &table[static_cast<size_t> (control)];
}
} // namespace

std::optional<float> DeviceValueMapping::controlStep (const DeviceControlTable& table, bool tableValid, int control,
                                                      Steps steps) noexcept
{
    const auto* fields = findControl (table, tableValid, control);
    if (fields == nullptr)
        return std::nullopt;

    // The minimum is still added to what goes out, so it has to be a number.
    if (steps == Steps::autoGainByOne && control == DeviceControl::autoGain)
        return std::isfinite ((*fields)[DeviceControl::minimum]) ? std::optional<float> (1.0f) : std::nullopt;

    const float maximum = (*fields)[DeviceControl::maximum];
    const float minimum = (*fields)[DeviceControl::minimum];
    if (! std::isfinite (maximum) || ! std::isfinite (minimum) || maximum == minimum)
        return std::nullopt;

    const float step = 1.0f / (maximum - minimum);
    if (! std::isfinite (step) || step == 0.0f)
        return std::nullopt;
    return step;
}

std::optional<float> DeviceValueMapping::ToDevice (const DeviceControlTable& table, bool tableValid, int control,
                                                   float knobValue, Steps steps) noexcept
{
    const auto step = controlStep (table, tableValid, control, steps);
    if (! step || std::isnan (knobValue))
        return std::nullopt;

    const float minimum = table[static_cast<size_t> (control)][DeviceControl::minimum];
    const float value = std::clamp (knobValue, 0.0f, 1.0f) / *step + minimum;
    if (! std::isfinite (value))
        return std::nullopt;
    return value;
}

std::optional<float> DeviceValueMapping::ToKnob (const DeviceControlTable& table, bool tableValid, int control,
                                                 Steps steps) noexcept
{
    const auto step = controlStep (table, tableValid, control, steps);
    if (! step)
        return std::nullopt;

    const auto& fields = table[static_cast<size_t> (control)];
    const float value = fields[DeviceControl::value];
    if (! std::isfinite (value))
        return std::nullopt;

    // A huge value against a tiny range overflows to infinity, which the clamp still bounds.
    const float knob = (value - fields[DeviceControl::minimum]) * *step;
    if (std::isnan (knob))
        return std::nullopt;
    return std::clamp (knob, 0.0f, 1.0f);
}

bool DeviceValueMapping::IsOverwritten (const DeviceControlTable& table, bool tableValid, int control) noexcept
{
    const auto* fields = findControl (table, tableValid, control);
    // NaN compares unequal to 0 and so would count as a mark; a garbled field is no hand on the device.
    return fields != nullptr && ! std::isnan ((*fields)[DeviceControl::manualOverwrite]) &&
           (*fields)[DeviceControl::manualOverwrite] != 0.0f;
}

std::optional<int> DeviceValueMapping::TruncateToInt (float value) noexcept
{
    if (std::isnan (value))
        return std::nullopt;

    // In double, both ends of the int range are exact; in float, the upper one is not.
    const double clamped =
        std::clamp (static_cast<double> (value), static_cast<double> (std::numeric_limits<int>::min()),
                    static_cast<double> (std::numeric_limits<int>::max()));
    return static_cast<int> (clamped);
}
