/*
 * Works out the rectangle of each editor child for the scale and page given at construction. Most
 * boxes pass base coordinates through Length, either fixed numbers written here or per-index
 * entries read from the GlobalSettings tables. A few x positions and one LED height use Linear
 * instead, with a slope and offset that differ. Row-dependent boxes choose between two base y
 * values through RowY. The only state is the settings reference, the scale and the page, all fixed
 * when the layout is built, so each query depends only on its arguments.
 */
#include "editor/EditorLayout.h"

#include <cmath>

#include "core/GlobalSettings.h"
#include "editor/Scale.h"

namespace
{
// The address-display labels sit on the face's printed boxes, which do not grow with k'.
struct Slope
{
    // Used as int(slope * s + offset) through Linear; for example, slope 351 and offset 347 at s =
    // 1 give 698.
    float slope, offset;
};

// Indexed by slot; AddressOctetLabel checks the range before it reads an entry.
constexpr Slope octetLabelX[EditorLayout::addressLabelCount] = {
    { 351, 347 }, { 378, 374 }, { 404, 400 }, { 432, 428 }
};
// Same form as the octet table, one entry per MAC pair label, and checked in MacPairLabel.
constexpr Slope macLabelX[EditorLayout::macLabelCount] = { { 343, 341 }, { 364, 362 }, { 384, 382 },
                                                           { 404, 402 }, { 424, 422 }, { 444, 442 } };
} // namespace

// Holds a reference to the settings, so the GlobalSettings object must outlive the layout.
EditorLayout::EditorLayout (const GlobalSettings& globalSettings, float scale, int currentPage)
    : settings (globalSettings), s (scale), page (currentPage)
{
}

int EditorLayout::Length (float base) const noexcept { return ScaledLength (base, s); }

int EditorLayout::Linear (float slope, float offset) const noexcept
{
    // Worked in single precision: slope 322 and offset 323 at s = 0.5 give 161 + 323 = 484.
    const float length = slope * s + offset;

    // A NaN or infinite scale, or a result at or below zero, yields 0 and is never cast to int.
    if (! std::isfinite (length) || length <= 0.0f)
        return 0;

    // The clamp keeps the float-to-int conversion inside int's range, which would otherwise be
    // undefined for huge scales.
    constexpr float largestLength = 1.0e6f;
    return static_cast<int> (length < largestLength ? length : largestLength);
}

// Each of the four values is truncated on its own, so the right edge is Length(x) + Length(width)
// and can differ by one from a scaled x + width.
EditorLayout::Box EditorLayout::Scaled (int x, int y, int width, int height) const noexcept
{
    return { Length (static_cast<float> (x)), Length (static_cast<float> (y)), Length (static_cast<float> (width)),
             Length (static_cast<float> (height)) };
}

juce::Point<int> EditorLayout::WindowSize() const noexcept
{
    // 438' on its own, not twice 219': the two truncate differently.
    return { Length (800.0f), Length (IsDualMono() ? 438.0f : 219.0f) };
}

EditorLayout::Box EditorLayout::LoadAnimation() const noexcept { return Scaled (325, 10, 150, 150); }

// The index goes to the settings getters unchecked; the header's PlacesKnob states which indices
// have entries.
EditorLayout::Box EditorLayout::Knob (int index) const noexcept
{
    return Scaled (settings.GetKnobX (index), settings.GetKnobY (index), settings.GetKnobWidth (index),
                   settings.GetKnobHeight (index));
}

EditorLayout::Box EditorLayout::Marker (int index) const noexcept
{
    return Scaled (settings.GetOverwriteButtonX (index), settings.GetOverwriteButtonY (index),
                   settings.GetOverwriteButtonWidth (index), settings.GetOverwriteButtonHeight (index));
}

EditorLayout::Box EditorLayout::StatusLabel (int index) const noexcept
{
    return Scaled (settings.GetStatusLabelX (index), settings.GetStatusLabelY (index),
                   settings.GetStatusLabelWidth (index), settings.GetStatusLabelHeight (index));
}

EditorLayout::Box EditorLayout::IpField (int index) const noexcept
{
    return Scaled (settings.GetIpFieldX (index), settings.GetIpFieldY (index), settings.GetIpFieldWidth (index),
                   settings.GetIpFieldHeight (index));
}

EditorLayout::Box EditorLayout::OverlayFrame (Row row) const noexcept
{
    // The bottom frame starts at Length(219), the same length as its height, so the two rows stack
    // within the dual-mono window.
    return { 0, row == Row::top ? 0 : Length (219.0f), Length (800.0f), Length (219.0f) };
}

EditorLayout::Box EditorLayout::MeterFace (Row row) const noexcept
{
    // Only the x uses Linear; y, width and height stay plain scaled lengths.
    return { Linear (322.0f, 323.0f), RowY (row, 28, 247), Length (154.0f), Length (89.0f) };
}

EditorLayout::Box EditorLayout::Needle (Row row) const noexcept
{
    return { Length (396.0f), RowY (row, 40, 259), Length (3.0f), Length (80.0f) };
}

EditorLayout::Box EditorLayout::NeedleShadow (Row row) const noexcept
{
    // The shadow of row 1 is 1' wide; the one of row 2, never shown, keeps the needle's 3'.
    const int width = row == Row::top ? Length (1.0f) : Length (3.0f);
    return { Length (393.0f), RowY (row, 40, 259), width, Length (80.0f) };
}

EditorLayout::Box EditorLayout::ModeName (Row row) const noexcept
{
    return { Length (323.0f), RowY (row, 102, 321), Length (154.0f), Length (15.0f) };
}

EditorLayout::Box EditorLayout::ImageButton (Row row) const noexcept
{
    return { Length (301.0f), RowY (row, 157, 376), Length (60.0f), Length (60.0f) };
}

EditorLayout::Box EditorLayout::AddressOctetLabel (Row row, int slot) const noexcept
{
    // A slot outside the table gives an empty box at the origin rather than reading past the
    // table.
    if (slot < 0 || slot >= addressLabelCount)
        return {};

    const auto x = octetLabelX[slot];
    return { Linear (x.slope, x.offset), RowY (row, 27, 246), Length (90.0f), Length (40.0f) };
}

EditorLayout::Box EditorLayout::MacPairLabel (Row row, int slot) const noexcept
{
    if (slot < 0 || slot >= macLabelCount)
        return {};

    const auto x = macLabelX[slot];
    return { Linear (x.slope, x.offset), RowY (row, 84, 303), Length (40.0f), Length (30.0f) };
}

EditorLayout::Box EditorLayout::InLed (Row row) const noexcept
{
    return { Length (434.0f), RowY (row, 104, 323), Length (16.0f), Length (10.0f) };
}

EditorLayout::Box EditorLayout::OutLed (Row row) const noexcept
{
    // The right OUT LEDs are taller; the LED draws at its own size from the top-left corner.
    const int height = row == Row::top ? Length (10.0f) : Linear (22.0f, 23.0f);
    // Only the height depends on the row; x, y and width follow the same scaling for both rows.
    return { Length (455.0f), RowY (row, 104, 323), Length (16.0f), height };
}
