/*
 * Converts the switch-like controls between the device's numbers and the editor's values. The
 * table readers take the value field through controlValue, which yields nothing for an unfilled
 * table or an out-of-range control. They then apply single-value rules: modes 12..23 split into
 * mode and dual mono, Auto Gain is on only at exactly 255, High Gain only at exactly 1, and meter
 * faces must lie in 1..21.
 */
#include "core/DeviceSwitches.h"

#include <algorithm>
#include <cmath>

namespace
{
std::optional<float> controlValue (const DeviceControlTable& table, bool tableValid, int control) noexcept
{
    if (! tableValid || control < 0 || control >= DeviceControl::count)
        return std::nullopt;
    return table[static_cast<size_t> (control)][DeviceControl::value];
}
} // namespace

std::optional<DeviceSwitches::Mode> DeviceSwitches::ModeFromDevice (float deviceValue) noexcept
{
    // Also false for NaN.
    if (! (deviceValue >= 0.0f && deviceValue < static_cast<float> (modeCount + dualMonoOffset)))
        return std::nullopt;

    // Truncation: 17.9 gives 17, at or above 12, so Mode {5, true}.
    const int raw = static_cast<int> (deviceValue);
    if (raw >= dualMonoOffset)
        return Mode { raw - dualMonoOffset, true };
    return Mode { raw, false };
}

std::optional<DeviceSwitches::Mode> DeviceSwitches::ModeFromDevice (const DeviceControlTable& table,
                                                                    bool tableValid) noexcept
{
    const auto value = controlValue (table, tableValid, modeControl);
    return value ? ModeFromDevice (*value) : std::nullopt;
}

int DeviceSwitches::ModeToDevice (float modeKnob, bool dualMono) noexcept
{
    // NaN would survive clamp, so it maps to mode 0; 13.0 with dual mono gives 11 + 12 = 23.
    const float clamped =
        std::isnan (modeKnob) ? 0.0f : std::clamp (modeKnob, 0.0f, static_cast<float> (modeCount - 1));
    return static_cast<int> (clamped) + (dualMono ? dualMonoOffset : 0);
}

bool DeviceSwitches::AutoGainFromDevice (const DeviceControlTable& table, bool tableValid) noexcept
{
    const auto value = controlValue (table, tableValid, autoGainControl);
    // Anything else, such as 254.9 or 1, reads as off.
    return value && *value == static_cast<float> (autoGainOn);
}

bool DeviceSwitches::HighGainFromDevice (const DeviceControlTable& table, bool tableValid) noexcept
{
    const auto value = controlValue (table, tableValid, highGainControl);
    return value && *value == 1.0f;
}

std::optional<int> DeviceSwitches::MeterFace (float deviceValue) noexcept
{
    // Compared before the conversion, so no out-of-range float is ever cast; false for NaN.
    if (! (deviceValue >= static_cast<float> (firstMeterFace) && deviceValue < static_cast<float> (lastMeterFace + 1)))
        return std::nullopt;
    // Truncates toward zero: 20.7 gives face 20.
    return static_cast<int> (deviceValue);
}

std::optional<int> DeviceSwitches::MeterFaceFromDevice (const DeviceControlTable& table, bool tableValid) noexcept
{
    const auto value = controlValue (table, tableValid, meterFaceControl);
    return value ? MeterFace (*value) : std::nullopt;
}
