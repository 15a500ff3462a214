#pragma once

#include <atomic>
#include <cstdint>

#include "editor/EditorLayout.h"

// The editor's pages and what its paint shows on each. Pure data: the editor applies a
// PageView to its children; nothing here touches a component.
namespace EditorPages
{
constexpr int addressSent = 1;
constexpr int connecting = 2;
constexpr int stereo = 4;
constexpr int addressEntry = 5;
constexpr int presets = EditorLayout::presetsPage;
constexpr int dualMono = EditorLayout::dualMonoPage;
// The loader's end leaves this page as it is.
constexpr int keptByLoader = 40;

// Device modes from here on show the address display instead of a meter.
constexpr int firstAddressMode = 12;
constexpr int modeNameSlots = 13;  // slots 1 to 11 hold strips
constexpr int meterFaceSlots = 23; // slots 1 to 22 hold faces (22: the address face)
constexpr int statusLabelSlots = 10;
constexpr int markerSlots = 30;
constexpr int shownKnobs = 20;

enum class Show : std::uint8_t
{
    unchanged,
    shown,
    hidden
};

// Children that a page shows or hides as one.
enum class Group : std::uint8_t
{
    presetsButton,
    homeButton,
    modeButtons, // "DualMono" and "Stereo"
    okButton,
    ipFields,
    sadFace,
    loadAnimation,
    presetPage,
    frontAndTopFrames, // the front-panel frame and the row-1 overlay frame
    bottomFrame,
    imageButtonTop,
    imageButtonBottom,
    leds,
    count
};

class PageView
{
public:
    PageView (int page, int deviceMode, int meterFace) noexcept;

    // Any other page makes paint do nothing at all.
    bool Paints() const noexcept { return column >= 0; }
    bool FillsWhite() const noexcept;
    // How many times the front-panel image is drawn: once on the stereo page, twice in dual mono.
    int FrontPanelRows() const noexcept;
    bool IsPage (int p) const noexcept { return page == p; }

    Show Of (Group group) const noexcept;
    Show StatusLabel (int slot) const noexcept;
    Show Knob (int index) const noexcept;
    Show Marker (int index) const noexcept;

    // Every meter face and every mode-name strip is hidden first; these slots are then
    // shown (0: none, which also stands for a value that selects no slot).
    int MeterFaceSlot (EditorLayout::Row row) const noexcept;
    int ModeNameSlot (EditorLayout::Row row) const noexcept;

    Show Needle (EditorLayout::Row row) const noexcept; // row 1 with its shadow
    Show NeedleShadowBottom() const noexcept { return Paints() ? Show::hidden : Show::unchanged; }
    Show AddressTop() const noexcept; // the face and its ten labels
    Show AddressFaceBottom() const noexcept;
    Show AddressLabelsBottom() const noexcept;

    bool ShowsAddress() const noexcept { return mode >= firstAddressMode; }

private:
    bool IsFrontPanel() const noexcept { return page == stereo || page == dualMono; }
    Show ShownOnFrontPanel (bool when) const noexcept;

    const int page, mode, face;
    const int column;
};

// paint skips one frame after each page change. Each editor keeps its own: windows on
// different pages that redraw side by side must not count each other's paints as page
// changes. Message thread only.
class PaintSkip
{
public:
    // True when this paint must draw nothing: the page differs from the last one this
    // editor's paint saw, or a page change was flagged. Either way the page is noted and
    // the flag cleared.
    bool Take (int page, std::atomic<bool>& pageChanged) noexcept;
    int LastPaintedPage() const noexcept { return lastPaintedPage; }

private:
    int lastPaintedPage = 0;
};
} // namespace EditorPages
