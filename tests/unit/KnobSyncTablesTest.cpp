/*
 * Checks each knob's device control in the three KnobControlTables lookups (send, full
 * synchronisation, load) against one literal row per knob. It also checks that indexes outside the
 * tables give no control.
 */
#include <gtest/gtest.h>

#include <optional>

#include "core/KnobControlTables.h"

namespace
{
// The value none marks a table with no control for that knob, and Expected turns it into nullopt.
constexpr int none = -1;

struct Row
{
    int knob, send, sync, load;
};

// Knob to device control, for the send step, the full synchronisation and the load.
constexpr Row rows[] {
    { 0, 2, 2, 2 },     { 1, 0, 0, 0 },     { 2, 10, 10, 10 },   { 3, 3, 3, 3 },        { 4, 8, 8, 8 },
    { 5, 1, 1, 1 },     { 6, 11, 11, 11 },  { 7, 12, 12, 12 },   { 8, 14, 14, 0 },      { 9, 17, 17, 17 },
    { 10, 15, 15, 15 }, { 11, 18, 18, 18 }, { 12, 19, 19, 19 },  { 13, 16, 16, 16 },    { 14, 20, 20, 20 },
    { 15, 21, 21, 21 }, { 16, 5, 5, 14 },   { 17, 22, none, 5 }, { 18, none, none, 0 }, { 19, none, none, 0 },
};

std::optional<int> Expected (int control) { return control == none ? std::nullopt : std::optional<int> (control); }

TEST (KnobSyncTables, EveryKnobHasItsControlInEachTable)
{
    for (const auto& row : rows)
    {
        EXPECT_EQ (KnobControlTables::SendControl (row.knob), Expected (row.send)) << "knob " << row.knob;
        EXPECT_EQ (KnobControlTables::SyncControl (row.knob), Expected (row.sync)) << "knob " << row.knob;
        EXPECT_EQ (KnobControlTables::LoadControl (row.knob), Expected (row.load)) << "knob " << row.knob;
    }
}

TEST (KnobSyncTables, KnobsOutsideTheTablesHaveNoControl)
{
    // The three indexes probe just below the first knob, exactly at knobCount, and far past the
    // end.
    for (int knob : { -1, KnobControlTables::knobCount, 40 })
    {
        EXPECT_FALSE (KnobControlTables::SendControl (knob)) << knob;
        EXPECT_FALSE (KnobControlTables::SyncControl (knob)) << knob;
        EXPECT_FALSE (KnobControlTables::LoadControl (knob)) << knob;
    }
}
} // namespace
