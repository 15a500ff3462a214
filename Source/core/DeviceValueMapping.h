#pragma once

#include <array>
#include <optional>

// The device's controls as its state messages report them: per control number, five
// numbers (value, maximum, minimum, an unused one, the manual-overwrite mark).
using DeviceControlTable = std::array<std::array<float, 5>, 24>;

struct DeviceControl
{
    static constexpr int count = 24;
    // Auto Gain, which the device reports as 0 (off) or 255 (on).
    static constexpr int autoGain = 5;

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
    // Where a control's step comes from. The send step and the full synchronisation step
    // the Auto Gain control by 1: the knob they send on it goes out as its own value plus
    // the control's minimum, not scaled into the switch's 0..255.
    enum class Steps
    {
        fromRanges,
        autoGainByOne
    };

    // 1 / (maximum - minimum) of the control; empty when it would not be a finite, non-zero
    // number. With autoGainByOne, 1 for the Auto Gain control whenever its minimum is a number.
    static std::optional<float> controlStep (const DeviceControlTable& table, bool tableValid, int control,
                                             Steps steps = Steps::fromRanges) noexcept;

    // knob / controlStep + minimum, with the knob clamped to 0..1 first.
    static std::optional<float> ToDevice (const DeviceControlTable& table, bool tableValid, int control,
                                          float knobValue, Steps steps = Steps::fromRanges) noexcept;

    // (value - minimum) x controlStep of the control's current value, clamped to 0..1.
    static std::optional<float> ToKnob (const DeviceControlTable& table, bool tableValid, int control,
                                        Steps steps = Steps::fromRanges) noexcept;

    // The manual-overwrite mark: the control was set by hand on the device.
    static bool IsOverwritten (const DeviceControlTable& table, bool tableValid, int control) noexcept;

    // Truncates toward zero after clamping to the int range; empty for NaN.
    static std::optional<int> TruncateToInt (float value) noexcept;
};
