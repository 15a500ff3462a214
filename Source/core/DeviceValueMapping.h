#pragma once

#include <array>
#include <optional>

// The device's controls as its state messages report them: per control number, five
// numbers (value, maximum, minimum, an unused one, the manual-overwrite mark).
using DeviceControlTable = std::array<std::array<float, 5>, 24>;

struct DeviceControl
{
    static constexpr int count = 24;

    enum Field
    {
        value = 0,
        maximum = 1,
        minimum = 2,
        unused = 3,
        manualOverwrite = 4
    };
};

// Maps a knob position (0..1) into a device control's range and back. A table that no
// message has filled, or a control whose range is empty, maps nothing: the caller keeps
// what it had instead of passing an infinite or NaN value on.
class DeviceValueMapping
{
public:
    // 1 / (maximum - minimum) of the control; empty when it would not be a finite, non-zero number.
    static std::optional<float> controlStep (const DeviceControlTable& table, bool tableValid, int control) noexcept;

    // knob / controlStep + minimum, with the knob clamped to 0..1 first.
    static std::optional<float> ToDevice (const DeviceControlTable& table, bool tableValid, int control,
                                          float knobValue) noexcept;

    // (value - minimum) x controlStep of the control's current value, clamped to 0..1.
    static std::optional<float> ToKnob (const DeviceControlTable& table, bool tableValid, int control) noexcept;

    // The manual-overwrite mark: the control was set by hand on the device.
    static bool IsOverwritten (const DeviceControlTable& table, bool tableValid, int control) noexcept;

    // Truncates toward zero after clamping to the int range; empty for NaN.
    static std::optional<int> TruncateToInt (float value) noexcept;
};
