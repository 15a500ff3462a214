#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "core/DeviceValueMapping.h"

// What one device state message carries, as read from its text. Fields that the text
// did not yield stay empty, so that the caller keeps what it had.
struct ParsedDeviceMessage
{
    static constexpr int controlCount = 22;
    static constexpr int fieldCount = 5;
    static constexpr int modeControl = 10;
    static constexpr int noMode = -1;
    // Four two-bit LED groups (IN and OUT of both rows); anything above cannot be shown.
    static constexpr int clipMaximum = 255;

    // Only a text with a "{" has a table; without one the table below is all zero and
    // must not replace a table read earlier.
    bool hasTable = false;
    std::array<std::array<float, fieldCount>, controlCount> table {};

    // 0..11; noMode when there is no table or control 10 holds no mode (outside 0..23).
    int mode = noMode;
    // Control 10 was a dual-mono mode (12..23); mode already has the 12 taken off.
    bool dualMono = false;

    // Compression readings already passed through DeviceMessageParser::NeedleCurve.
    std::optional<float> needle1, needle2;

    // 0..clipMaximum.
    std::optional<int> clip;
};

// Reads the device's state message: a UDP datagram, or the "/info" reply with its
// status line and headers. Any text is accepted; the parser reads nothing outside it
// and never throws, since it runs on the receive worker.
class DeviceMessageParser
{
public:
    static ParsedDeviceMessage Parse (std::string_view text) noexcept;

    // Needle value for a compression reading x (the device's number / 1000). Its
    // mixture of single and double precision is what the meter scale was drawn for.
    static float NeedleCurve (float x) noexcept;
};
