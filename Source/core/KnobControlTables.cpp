/*
 * Maps knob numbers to device control numbers for sending, syncing and loading, one fixed table
 * each. A knob outside the tables, or one marked none, gives no control. Sending and syncing
 * differ only at knob 17. Loading differs more: knob 16 sends to 5 but loads from 14, and knob 17
 * loads from 5.
 */
#include "core/KnobControlTables.h"

#include <array>

namespace
{
// Marks a knob that has no control in that table.
constexpr int none = -1;
using Table = std::array<int, KnobControlTables::knobCount>;

constexpr Table sendTable { 2, 0, 10, 3, 8, 1, 11, 12, 14, 17, 15, 18, 19, 16, 20, 21, 5, 22, none, none };
constexpr Table syncTable { 2, 0, 10, 3, 8, 1, 11, 12, 14, 17, 15, 18, 19, 16, 20, 21, 5, none, none, none };
// Knobs 8, 18 and 19 show nothing of the device; they read control 0 like the others read theirs.
constexpr Table loadTable { 2, 0, 10, 3, 8, 1, 11, 12, 0, 17, 15, 18, 19, 16, 20, 21, 14, 5, 0, 0 };

// The range is checked before indexing, so a negative or large knob never reads outside the table.
std::optional<int> lookUp (const Table& table, int knob) noexcept
{
    if (knob < 0 || knob >= KnobControlTables::knobCount || table[static_cast<size_t> (knob)] == none)
        return std::nullopt;
    return table[static_cast<size_t> (knob)];
}
} // namespace

std::optional<int> KnobControlTables::SendControl (int knob) noexcept { return lookUp (sendTable, knob); }
std::optional<int> KnobControlTables::SyncControl (int knob) noexcept { return lookUp (syncTable, knob); }
std::optional<int> KnobControlTables::LoadControl (int knob) noexcept { return lookUp (loadTable, knob); }
