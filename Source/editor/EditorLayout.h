#pragma once

#include <JuceHeader.h>

class GlobalSettings;

// Where each child of the editor goes for one scale and one page. The geometry is drawn
// for an 800 x 219 canvas (438 high in dual mono); a base length k becomes k * s + k,
// truncated, in single precision. Nothing here touches a component, so every rectangle
// can be checked on its own.
class EditorLayout
{
public:
    using Box = juce::Rectangle<int>;

    // Row 1 serves the stereo page and the left channel, row 2 the right channel in dual mono.
    enum class Row
    {
        top,
        bottom
    };

    static constexpr int dualMonoPage = 80;
    static constexpr int presetsPage = 30;
    static constexpr int addressLabelCount = 4;
    static constexpr int macLabelCount = 6;

    EditorLayout (const GlobalSettings& settings, float scale, int page);

    // A scale of exactly 20 leaves the whole editor as it is, window size included.
    static bool LeavesLayoutAlone (float scale) noexcept { return scale == 20.0f; }

    float Scale() const noexcept { return s; }
    bool IsDualMono() const noexcept { return page == dualMonoPage; }
    bool IsPresets() const noexcept { return page == presetsPage; }

    // k' = int(k * s + k).
    int Length (float base) const noexcept;
    // int(slope * s + offset): the few places whose scaled position is not k'.
    int Linear (float slope, float offset) const noexcept;

    juce::Point<int> WindowSize() const noexcept;
    Box LoadAnimation() const noexcept;
    Box SadFace() const noexcept { return LoadAnimation(); }

    // Knob i from the knob table: 0 to 17 and 19 (18 is never placed, 17 has an empty entry).
    static bool PlacesKnob (int index) noexcept { return (index >= 0 && index <= 17) || index == 19; }
    Box Knob (int index) const noexcept;
    // Markers 0 to 15; entry 8 is empty, so its marker never shows.
    Box Marker (int index) const noexcept;
    Box StatusLabel (int index) const noexcept;
    Box IpField (int index) const noexcept;
    // The address fields' font height: the scaled value itself, not truncated.
    float IpFieldFontHeight() const noexcept { return 14.0f * s + 14.0f; }

    Box OverlayFrame (Row row) const noexcept;
    Box FrontPanel() const noexcept { return OverlayFrame (Row::top); }
    // The meter faces and the address-display faces share one place.
    Box MeterFace (Row row) const noexcept;
    Box Needle (Row row) const noexcept;
    Box NeedleShadow (Row row) const noexcept;
    Box ModeName (Row row) const noexcept;
    Box ImageButton (Row row) const noexcept;

    Box AddressOctetLabel (Row row, int slot) const noexcept;
    Box MacPairLabel (Row row, int slot) const noexcept;
    float DisplayLabelFontHeight() const noexcept { return 6.0f * s + 6.0f; }

    // "Presets", and "Home" on the preset page.
    Box CornerButton() const noexcept { return Scaled (743, 7, 50, 15); }
    // "DualMono" and "Stereo" share one place.
    Box ModeButton() const noexcept { return Scaled (685, 7, 50, 15); }
    Box OkButton() const noexcept { return Scaled (525, 190, 50, 20); }
    Box InLed (Row row) const noexcept;
    Box OutLed (Row row) const noexcept;

private:
    Box Scaled (int x, int y, int width, int height) const noexcept;
    int RowY (Row row, int topY, int bottomY) const noexcept
    {
        return Length (static_cast<float> (row == Row::top ? topY : bottomY));
    }

    const GlobalSettings& settings;
    const float s;
    const int page;
};
