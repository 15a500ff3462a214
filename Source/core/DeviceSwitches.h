#pragma once

#include <optional>

#include "core/DeviceValueMapping.h"

// The device controls that carry a switch or a number rather than a knob position, in
// the form the device reports them: the mode, Auto Gain, High Gain and the meter face.
class DeviceSwitches
{
public:
    static constexpr int autoGainControl = DeviceControl::autoGain;
    static constexpr int meterFaceControl = 6;
    static constexpr int brightnessControl = 7;
    static constexpr int modeControl = 10;
    static constexpr int imageButtonControl = 14;
    static constexpr int highGainControl = 22;

    static constexpr int modeCount = 12;
    static constexpr int dualMonoOffset = 12;
    static constexpr int autoGainOn = 255;
    static constexpr int firstMeterFace = 1;
    static constexpr int lastMeterFace = 21;

    struct Mode
    {
        int mode = 0; // 0..11, the mode knob's value
        bool dualMono = false;
    };

    // The device's mode number 0..23 (12 and above: dual mono); empty outside it.
    static std::optional<Mode> ModeFromDevice (float deviceValue) noexcept;
    static std::optional<Mode> ModeFromDevice (const DeviceControlTable& table, bool tableValid) noexcept;

    // The mode knob clamped to 0..11, plus 12 in dual mono.
    static int ModeToDevice (float modeKnob, bool dualMono) noexcept;

    static int AutoGainToDevice (bool on) noexcept { return on ? autoGainOn : 0; }
    static bool AutoGainFromDevice (const DeviceControlTable& table, bool tableValid) noexcept;

    static int HighGainToDevice (bool on) noexcept { return on ? 1 : 0; }
    // No message fills control 22, so until something does it reads as off.
    static bool HighGainFromDevice (const DeviceControlTable& table, bool tableValid) noexcept;

    // A face number 1..21 (truncated); empty for anything else, so the face shown stays.
    static std::optional<int> MeterFace (float deviceValue) noexcept;
    static std::optional<int> MeterFaceFromDevice (const DeviceControlTable& table, bool tableValid) noexcept;
};
