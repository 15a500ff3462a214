#pragma once

#include <optional>

// Which device control each knob drives or shows. The send step, the full
// synchronisation and the load from the device each use their own table; they differ
// at knobs 8, 16 and 17.
class KnobControlTables
{
public:
    static constexpr int knobCount = 20;

    // Empty for a knob that the table does not send (or does not know).
    static std::optional<int> SendControl (int knob) noexcept;
    static std::optional<int> SyncControl (int knob) noexcept;
    static std::optional<int> LoadControl (int knob) noexcept;
};
