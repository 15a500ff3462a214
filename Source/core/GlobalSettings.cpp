/*
 * Fills the GlobalSettings tables from four constant row lists: knob geometry and names, overwrite
 * box geometry, status label geometry and texts, and address field geometry. Each row carries its
 * own slot index, and the constructor copies it into the parallel arrays at that slot. A slot that
 * no row names keeps its zero geometry and empty text, which is how knobs 17 and 18 and every knob
 * slot from 20 up stay blank.
 */
#include "core/GlobalSettings.h"

namespace
{
// One knob: its slot, its position and size on the editor canvas, and its display name.
struct KnobRow
{
    int index, x, y, width, height;
    const char* name;
};

// Slots are not contiguous: 17 and 18 have no row, and 16 and 19 have geometry but an empty name.
constexpr KnobRow knobRows[] = {
    { 0, 97, 40, 60, 60, "Input L" },
    { 1, 214, 23, 60, 60, "Attack L" },
    { 2, 526, 23, 60, 60, "Mode L" },
    { 3, 643, 40, 60, 60, "Output L" },
    { 4, 97, 123, 60, 60, "Threshold" },
    { 5, 214, 140, 60, 60, "Release L" },
    { 6, 528, 140, 60, 60, "Sidechain L" },
    { 7, 642, 124, 60, 60, "Mix L" },
    { 8, 323, 26, 154, 89, "--------" },
    { 9, 97, 259, 60, 60, "Input R" },
    { 10, 214, 242, 60, 60, "Attack R" },
    { 11, 643, 259, 60, 60, "Output R" },
    { 12, 97, 342, 60, 60, "Threshold R" },
    { 13, 214, 359, 60, 60, "Release R" },
    { 14, 528, 359, 60, 60, "Sidechain R" },
    { 15, 642, 343, 60, 60, "Mix R" },
    { 16, 323, 245, 154, 89, "" },
    { 19, 526, 242, 60, 60, "" },
};

// The geometry of a box with no text; shared by the overwrite boxes and the address fields.
struct BoxRow
{
    int index, x, y, width, height;
};

// Every box is 8 x 8; there is none for knob 8 or for any slot from 16 up, so those read as
// zero-sized.
constexpr BoxRow overwriteRows[] = {
    { 0, 140, 100, 8, 8 }, { 1, 257, 83, 8, 8 }, { 2, 569, 83, 8, 8 }, { 3, 686, 99, 8, 8 },
    { 4, 142, 183, 8, 8 }, { 5, 258, 199, 8, 8 }, { 6, 575, 199, 8, 8 }, { 7, 686, 182, 8, 8 },
    { 9, 140, 319, 8, 8 }, { 10, 257, 302, 8, 8 }, { 11, 686, 318, 8, 8 }, { 12, 142, 402, 8, 8 },
    { 13, 258, 418, 8, 8 }, { 14, 575, 418, 8, 8 }, { 15, 686, 401, 8, 8 },
};

struct LabelRow
{
    int index, x, y, width, height;
    const char* text;
};

// Entry 3 is placed but has an empty text.
constexpr LabelRow statusRows[] = {
    { 0, 250, 0, 350, 80, "Connecting..." },
    { 1, 250, 0, 350, 80, "I found more then one Quellmarindovastrel" },
    { 2, 240, 140, 350, 50, "I couldn't find my best friend. Do you have the IP address?" },
    { 3, 350, 140, 350, 50, "" },
    { 4, 300, 0, 350, 80, "Connection lost, please turn on your device and press ok" },
};

// Four fields of 50 x 20 in one row at y 190, each starting 60 to the right of the one before
// (280, 340, 400, 460).
constexpr BoxRow ipFieldRows[] = {
    { 0, 280, 190, 50, 20 },
    { 1, 340, 190, 50, 20 },
    { 2, 400, 190, 50, 20 },
    { 3, 460, 190, 50, 20 },
};
} // namespace

// The index is not checked here: every row's index must stay below the size of the table it is
// written to (40 for knobs, 20 for the rest). A second row with the same index would replace the
// first.
GlobalSettings::GlobalSettings()
{
    for (const auto& row : knobRows)
    {
        const auto i = static_cast<std::size_t> (row.index);
        knobX[i] = row.x;
        knobY[i] = row.y;
        knobWidth[i] = row.width;
        knobHeight[i] = row.height;
        knobNames[i] = row.name;
    }

    for (const auto& row : overwriteRows)
    {
        const auto i = static_cast<std::size_t> (row.index);
        overwriteButtonX[i] = row.x;
        overwriteButtonY[i] = row.y;
        overwriteButtonWidth[i] = row.width;
        overwriteButtonHeight[i] = row.height;
    }

    for (const auto& row : statusRows)
    {
        const auto i = static_cast<std::size_t> (row.index);
        statusLabelX[i] = row.x;
        statusLabelY[i] = row.y;
        statusLabelWidth[i] = row.width;
        statusLabelHeight[i] = row.height;
        statusTexts[i] = row.text;
    }

    for (const auto& row : ipFieldRows)
    {
        const auto i = static_cast<std::size_t> (row.index);
        ipFieldX[i] = row.x;
        ipFieldY[i] = row.y;
        ipFieldWidth[i] = row.width;
        ipFieldHeight[i] = row.height;
    }
}
