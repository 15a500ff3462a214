/*
 * Decides what each page shows. ColumnOf maps a page number to a column of groupTable. PageView
 * holds the page, device mode and meter face from construction and answers, for each child or
 * group, shown, hidden or unchanged. A page missing from pageColumns gets column -1, so Paints is
 * false and most queries return unchanged. PaintSkip compares each paint's page with the last one
 * it saw and consumes the shared page-changed flag.
 */
#include "editor/EditorPages.h"

#include <array>
#include <utility>

namespace EditorPages
{
namespace
{
// The column order here must match the column order of every groupTable row.
constexpr std::array<int, 6> pageColumns = { addressSent, connecting, stereo, addressEntry, presets, dualMono };

// Linear search; returns -1 for any page not listed.
int ColumnOf (int page) noexcept
{
    for (std::size_t c = 0; c < pageColumns.size(); ++c)
        if (pageColumns[c] == page)
            return static_cast<int> (c);
    return -1;
}

// One-letter aliases keep each table row on one readable line.
constexpr auto S = Show::shown;
constexpr auto H = Show::hidden;
constexpr auto U = Show::unchanged;

// Rows in the order of Group, columns in the order of pageColumns.
constexpr Show groupTable[static_cast<int> (Group::count)][pageColumns.size()] = {
    { H, H, S, H, H, S }, // presetsButton
    { H, H, H, H, S, H }, // homeButton
    { H, H, S, H, H, S }, // modeButtons
    { H, H, H, S, H, H }, // okButton
    { H, H, H, S, H, H }, // ipFields
    { H, H, H, S, H, H }, // sadFace
    { H, S, H, H, H, H }, // loadAnimation
    { H, H, H, H, S, H }, // presetPage
    { H, H, S, H, H, S }, // frontAndTopFrames
    { H, H, H, H, H, S }, // bottomFrame
    { H, H, S, H, H, S }, // imageButtonTop
    { H, H, H, H, H, S }, // imageButtonBottom
    { H, H, U, H, H, U }, // leds
};
} // namespace

bool PaintSkip::Take (int page, std::atomic<bool>& pageChanged) noexcept
{
    // Both values are computed before they are combined, so every call clears the flag and notes
    // the page, even when the first value is already true.
    const bool changed = pageChanged.exchange (false);
    // lastPaintedPage starts at 0, which is not one of the defined page numbers, so an editor's
    // first call returns true.
    const bool otherPage = std::exchange (lastPaintedPage, page) != page;
    return changed || otherPage;
}

PageView::PageView (int currentPage, int deviceMode, int meterFace) noexcept
    : page (currentPage), mode (deviceMode), face (meterFace), column (ColumnOf (currentPage))
{
}

// Every painting page except dual mono gets a white fill.
bool PageView::FillsWhite() const noexcept { return Paints() && page != dualMono; }

int PageView::FrontPanelRows() const noexcept
{
    if (page == stereo)
        return 1;
    return page == dualMono ? 2 : 0;
}

Show PageView::Of (Group group) const noexcept
{
    // Group::count is a size marker and would index past the table.
    if (! Paints() || group == Group::count)
        return U;
    return groupTable[static_cast<int> (group)][column];
}

Show PageView::StatusLabel (int slot) const noexcept
{
    if (! Paints())
        return U;
    // Only status label 2, and only on the address-entry page, is shown.
    return page == addressEntry && slot == 2 ? S : H;
}

Show PageView::Knob (int index) const noexcept
{
    switch (page)
    {
        case addressSent:
        case connecting:
        case addressEntry:
            // Knobs 0 to 8 are hidden; higher indices keep whatever state they had.
            return index >= 0 && index <= 8 ? H : U;
        case stereo:
            if (index >= 0 && index <= 7)
                return S;
            return index == 8 ? H : U;
        case presets:
            // All knobs from 0 to 19 are hidden on the presets page.
            return index >= 0 && index < shownKnobs ? H : U;
        case dualMono:
            // Knobs 0 to 7 and 9 to 15 are shown; 8 and 16 and above are left as they are.
            return (index >= 0 && index <= 7) || (index >= 9 && index <= 15) ? S : U;
        default:
            return U;
    }
}

Show PageView::Marker (int index) const noexcept
{
    switch (page)
    {
        case addressSent:
        case connecting:
        case addressEntry:
            return H;
        case presets:
            return index >= 0 && index <= 8 ? H : U;
        default:
            return U; // the timer drives them on the front panel
    }
}

int PageView::MeterFaceSlot (EditorLayout::Row row) const noexcept
{
    const bool rowShown = page == dualMono || (page == stereo && row == EditorLayout::Row::top);
    // Faces 1 to 22 are valid; 0 or 23 gives slot 0, so none shows.
    const bool validFace = face >= 1 && face < meterFaceSlots;
    return rowShown && ! ShowsAddress() && validFace ? face : 0;
}

int PageView::ModeNameSlot (EditorLayout::Row row) const noexcept
{
    const bool rowShown = page == dualMono || (page == stereo && row == EditorLayout::Row::top);
    // Slots 0 and 12 hold no strip.
    const bool validMode = mode >= 1 && mode < modeNameSlots - 1;
    // Valid modes run from 1 to 11. Any mode of 12 or more shows the address, so it also gives 0.
    return rowShown && ! ShowsAddress() && validMode ? mode : 0;
}

Show PageView::ShownOnFrontPanel (bool when) const noexcept
{
    if (! Paints())
        return U;
    return IsFrontPanel() && when ? S : H;
}

Show PageView::Needle (EditorLayout::Row row) const noexcept
{
    if (row == EditorLayout::Row::bottom)
        return ShownOnFrontPanel (page == dualMono && ! ShowsAddress());
    return ShownOnFrontPanel (! ShowsAddress());
}

Show PageView::AddressTop() const noexcept { return ShownOnFrontPanel (ShowsAddress()); }

Show PageView::AddressFaceBottom() const noexcept
{
    switch (page)
    {
        case stereo:
        case presets:
            // On stereo and presets, an address mode leaves the bottom face as it was; otherwise
            // it is hidden.
            return ShowsAddress() ? U : H;
        case dualMono:
            return ShowsAddress() ? S : H;
        default:
            // Pages without a column leave it untouched.
            return Paints() ? H : U;
    }
}

Show PageView::AddressLabelsBottom() const noexcept
{
    // Only dual mono decides these labels; every other page leaves them as they are.
    if (page != dualMono)
        return U;
    return ShowsAddress() ? S : H;
}
} // namespace EditorPages
