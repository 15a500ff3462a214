/*
 * Checks EditorPages. PageView decides, from a page number, a display mode and a meter face,
 * whether the editor paints and which children it shows, hides or leaves unchanged. It answers for
 * each group, knob, marker, needle and status slot with a three-valued Show. The mode picks
 * between the meter strip and the address display, and a mode or face outside its range selects
 * slot 0. PaintSkip tells an editor when to skip one paint after a page change.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "editor/EditorPages.h"

namespace
{
using namespace EditorPages;
using Row = EditorLayout::Row;

// Short names so the tables below read as columns of shown, hidden and unchanged.
constexpr auto S = Show::shown;
constexpr auto H = Show::hidden;
constexpr auto U = Show::unchanged;

// A mode that shows the meter strip, one that shows the address display, and a valid meter face.
constexpr int meterMode = 3;
constexpr int addressMode = 12;
constexpr int face = 7;

TEST (EditorPages, OnlyTheSixPagesPaint)
{
    for (int page : { addressSent, connecting, stereo, addressEntry, presets, dualMono })
        EXPECT_TRUE (PageView (page, meterMode, face).Paints()) << page;

    // Pages outside the six, including a negative one and ones past the end, paint nothing and
    // fill nothing. Each must report every group, knob, needle and label as unchanged.
    for (int page : { 0, 3, 6, keptByLoader, 81, -4 })
    {
        const PageView view (page, meterMode, face);
        EXPECT_FALSE (view.Paints()) << page;
        EXPECT_FALSE (view.FillsWhite()) << page;
        EXPECT_EQ (view.FrontPanelRows(), 0) << page;
        // A page that paints nothing changes no child either.
        for (int g = 0; g < static_cast<int> (Group::count); ++g)
            EXPECT_EQ (view.Of (static_cast<Group> (g)), U) << page;
        for (int i = 0; i < shownKnobs; ++i)
            EXPECT_EQ (view.Knob (i), U) << page;
        EXPECT_EQ (view.Needle (Row::top), U);
        EXPECT_EQ (view.NeedleShadowBottom(), U);
        EXPECT_EQ (view.AddressFaceBottom(), U);
        EXPECT_EQ (view.StatusLabel (2), U);
    }
}

TEST (EditorPages, BackgroundPerPage)
{
    struct Case
    {
        int page;
        bool white;
        int frontPanelRows;
    };
    // Only dual mono draws two front-panel rows and skips the white fill. Stereo draws one row on
    // white.
    const Case cases[] = { { addressSent, true, 0 },  { connecting, true, 0 }, { stereo, true, 1 },
                           { addressEntry, true, 0 }, { presets, true, 0 },    { dualMono, false, 2 } };

    for (const auto& c : cases)
    {
        const PageView view (c.page, meterMode, face);
        EXPECT_EQ (view.FillsWhite(), c.white) << c.page;
        EXPECT_EQ (view.FrontPanelRows(), c.frontPanelRows) << c.page;
    }
}

TEST (EditorPages, GroupsPerPage)
{
    const int pages[] = { addressSent, connecting, stereo, addressEntry, presets, dualMono };
    struct GroupRow
    {
        Group group;
        Show shows[6];
    };
    // Columns follow pages[]: address sent, connecting, stereo, address entry, presets, dual mono.
    // The LEDs are hidden everywhere except stereo and dual mono, where they are left unchanged.
    const GroupRow rows[] = {
        { Group::presetsButton, { H, H, S, H, H, S } },
        { Group::homeButton, { H, H, H, H, S, H } },
        { Group::modeButtons, { H, H, S, H, H, S } },
        { Group::okButton, { H, H, H, S, H, H } },
        { Group::ipFields, { H, H, H, S, H, H } },
        { Group::sadFace, { H, H, H, S, H, H } },
        { Group::loadAnimation, { H, S, H, H, H, H } },
        { Group::presetPage, { H, H, H, H, S, H } },
        { Group::frontAndTopFrames, { H, H, S, H, H, S } },
        { Group::bottomFrame, { H, H, H, H, H, S } },
        { Group::imageButtonTop, { H, H, S, H, H, S } },
        { Group::imageButtonBottom, { H, H, H, H, H, S } },
        { Group::leds, { H, H, U, H, H, U } },
    };

    for (const auto& row : rows)
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ (PageView (pages[c], meterMode, face).Of (row.group), row.shows[c])
                << "group " << static_cast<int> (row.group) << " on page " << pages[c];
}

TEST (EditorPages, OnlyTheAddressEntryShowsAStatusText)
{
    for (int page : { addressSent, connecting, stereo, presets, dualMono })
        for (int slot = 0; slot < statusLabelSlots; ++slot)
            EXPECT_EQ (PageView (page, meterMode, face).StatusLabel (slot), H);

    const PageView entry (addressEntry, meterMode, face);
    // On the address-entry page only status slot 2 is shown.
    for (int slot = 0; slot < statusLabelSlots; ++slot)
        EXPECT_EQ (entry.StatusLabel (slot), slot == 2 ? S : H) << slot;
}

TEST (EditorPages, KnobsAndMarkersPerPage)
{
    const PageView connectingView (connecting, meterMode, face), stereoView (stereo, meterMode, face),
        presetsView (presets, meterMode, face), dualView (dualMono, meterMode, face);

    // Connecting hides knobs 0 to 8 and leaves the rest alone. Stereo shows 0 to 7 and hides 8.
    // Presets hides all of them. Dual mono shows 0 to 7 and 9 to 15 and leaves the others. Markers
    // hide on connecting, and on presets up to index 8.
    for (int i = 0; i < shownKnobs; ++i)
    {
        EXPECT_EQ (connectingView.Knob (i), i <= 8 ? H : U) << i;
        EXPECT_EQ (stereoView.Knob (i), i <= 7 ? S : (i == 8 ? H : U)) << i;
        EXPECT_EQ (presetsView.Knob (i), H) << i;
        EXPECT_EQ (dualView.Knob (i), (i <= 7 || (i >= 9 && i <= 15)) ? S : U) << i;

        EXPECT_EQ (connectingView.Marker (i), H) << i;
        EXPECT_EQ (stereoView.Marker (i), U) << i;
        EXPECT_EQ (presetsView.Marker (i), i <= 8 ? H : U) << i;
        EXPECT_EQ (dualView.Marker (i), U) << i;
    }
}

TEST (EditorPages, MeterModeShowsFaceNameAndNeedle)
{
    const PageView stereoView (stereo, meterMode, face), dualView (dualMono, meterMode, face);

    // The bottom row reports slot 0 on stereo, which draws a single row.
    EXPECT_EQ (stereoView.MeterFaceSlot (Row::top), face);
    EXPECT_EQ (stereoView.MeterFaceSlot (Row::bottom), 0);
    EXPECT_EQ (stereoView.ModeNameSlot (Row::top), meterMode);
    EXPECT_EQ (stereoView.ModeNameSlot (Row::bottom), 0);
    EXPECT_EQ (stereoView.Needle (Row::top), S);
    EXPECT_EQ (stereoView.Needle (Row::bottom), H);
    EXPECT_EQ (stereoView.AddressTop(), H);
    EXPECT_EQ (stereoView.AddressFaceBottom(), H);

    EXPECT_EQ (dualView.MeterFaceSlot (Row::bottom), face);
    EXPECT_EQ (dualView.ModeNameSlot (Row::bottom), meterMode);
    EXPECT_EQ (dualView.Needle (Row::bottom), S);
    // The right shadow never shows.
    EXPECT_EQ (dualView.NeedleShadowBottom(), H);
    // Back from the address display, the row-2 labels go together with the row-1 labels.
    EXPECT_EQ (dualView.AddressLabelsBottom(), H);
    EXPECT_EQ (dualView.AddressTop(), H);
}

TEST (EditorPages, AddressModeShowsTheAddressDisplayInsteadOfTheMeter)
{
    // Modes 12, 13 and 40 all choose the address display, which hides the top meter slots and
    // needle. The bottom address face and labels change only on dual mono.
    for (int mode : { addressMode, 13, 40 })
    {
        const PageView stereoView (stereo, mode, face), dualView (dualMono, mode, face),
            presetsView (presets, mode, face);

        EXPECT_EQ (stereoView.AddressTop(), S);
        EXPECT_EQ (stereoView.MeterFaceSlot (Row::top), 0);
        EXPECT_EQ (stereoView.ModeNameSlot (Row::top), 0);
        EXPECT_EQ (stereoView.Needle (Row::top), H);
        EXPECT_EQ (stereoView.AddressFaceBottom(), U);
        EXPECT_EQ (stereoView.AddressLabelsBottom(), U);
        EXPECT_EQ (presetsView.AddressFaceBottom(), U);

        EXPECT_EQ (dualView.AddressTop(), S);
        EXPECT_EQ (dualView.AddressFaceBottom(), S);
        EXPECT_EQ (dualView.AddressLabelsBottom(), S);
        EXPECT_EQ (dualView.Needle (Row::bottom), H);
    }
}

TEST (EditorPages, ValuesThatSelectNoSlotShowNothingForIt)
{
    struct Case
    {
        int mode, face, expectedName, expectedFace;
    };
    // Mode 0 shows no strip (slot 0 is empty) but keeps the needle.
    const Case cases[] = {
        { 0, face, 0, face },           { -3, face, 0, face },           { 11, 22, 11, 22 },
        { meterMode, 0, meterMode, 0 }, { meterMode, 23, meterMode, 0 }, { meterMode, -1, meterMode, 0 }
    };

    // Face 22 still selects its own slot, while 23, 0 and -1 select 0. Mode 11 keeps its slot,
    // while 0 and -3 give 0. The needle shows in every case.
    for (const auto& c : cases)
    {
        const PageView view (stereo, c.mode, c.face);
        EXPECT_EQ (view.ModeNameSlot (Row::top), c.expectedName) << c.mode;
        EXPECT_EQ (view.MeterFaceSlot (Row::top), c.expectedFace) << c.face;
        EXPECT_EQ (view.Needle (Row::top), S);
    }
}

TEST (EditorPages, EveryPageChangeSkipsExactlyOnePaint)
{
    // PaintSkip keeps the last page it saw. In these cases Take returns true when the flag is up
    // or the page differs from that one, and each call leaves the flag down.
    PaintSkip skip;
    std::atomic<bool> pageChanged { true };

    // The first Take on a fresh PaintSkip skips even with the flag down, as the next test also
    // shows.
    EXPECT_TRUE (skip.Take (connecting, pageChanged));
    EXPECT_FALSE (pageChanged.load());
    EXPECT_EQ (skip.LastPaintedPage(), connecting);
    EXPECT_FALSE (skip.Take (connecting, pageChanged));
    EXPECT_FALSE (skip.Take (connecting, pageChanged));

    // A flag alone skips one paint, on the same page too (the meter request raises it).
    pageChanged = true;
    EXPECT_TRUE (skip.Take (connecting, pageChanged));
    EXPECT_FALSE (skip.Take (connecting, pageChanged));

    // Another page without the flag skips too: the page seen last is what counts.
    EXPECT_TRUE (skip.Take (stereo, pageChanged));
    EXPECT_FALSE (skip.Take (stereo, pageChanged));
}

TEST (EditorPages, EachEditorCountsOnlyItsOwnPageChanges)
{
    // Each PaintSkip keeps its own last page, so interleaved calls on different pages are not
    // counted as changes for each other.
    PaintSkip first, second;
    std::atomic<bool> firstChanged { false }, secondChanged { false };

    EXPECT_TRUE (first.Take (stereo, firstChanged));
    EXPECT_TRUE (second.Take (presets, secondChanged));
    // Paints of the two, interleaved on different pages, all draw.
    for (int round = 0; round < 3; ++round)
    {
        EXPECT_FALSE (first.Take (stereo, firstChanged));
        EXPECT_FALSE (second.Take (presets, secondChanged));
    }
}
} // namespace
