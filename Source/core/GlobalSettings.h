/*
 * Holds the fixed names, version text and per-slot editor geometry that the editor reads but never
 * changes. The constructor fills parallel arrays, one per coordinate or text, all indexed by the
 * same slot number, so a knob's x, y, width, height and name share one index. Every indexed getter
 * goes through at(), so a slot outside a table reads as 0 or an empty text instead of touching
 * memory. Texts are returned by value, so a caller keeps its copy whatever happens to the object.
 */
#pragma once

#include <array>
#include <string>

// The product's constants: names, the device short name, the version text and the
// base geometry of the editor on its 800 x 219 canvas. Read-only after construction.
class GlobalSettings
{
public:
    // The knob tables hold twice as many slots as GetKnobCount reports (40 against 20); slots from
    // 20 up stay zero.
    static constexpr int knobTableSize = 40;
    // The log names its folder without a GlobalSettings at hand, so the maker's name
    // is also available as a constant.
    static constexpr const char* makerNameText = "Harvelt Audio Werkhaus";
    // Size of the overwrite, status label and address field tables.
    static constexpr int smallTableSize = 20;
    // The maker's web host: the update server and the download pages live there.
    static constexpr const char* makerHostText = "www.harveltaudiowerkhaus.com";

    // Fills the tables from the row lists in the matching source file.
    GlobalSettings();

    int GetEditorHeight() const noexcept { return editorHeight; }
    int GetEditorWidth() const noexcept { return editorWidth; }
    // The number of knob slots the editor uses, not the number that have geometry: slots 17 and 18
    // read as zero.
    int GetKnobCount() const noexcept { return knobCount; }

    // Out-of-range indices read as 0 or empty.
    int GetKnobX (int index) const noexcept { return at (knobX, index); }
    int GetKnobY (int index) const noexcept { return at (knobY, index); }
    int GetKnobWidth (int index) const noexcept { return at (knobWidth, index); }
    int GetKnobHeight (int index) const noexcept { return at (knobHeight, index); }
    // Copies the name out; an empty text for a slot without a name or outside the table.
    std::string GetKnobName (int index) const { return at (knobNames, index); }

    int GetOverwriteButtonX (int index) const noexcept { return at (overwriteButtonX, index); }
    int GetOverwriteButtonY (int index) const noexcept { return at (overwriteButtonY, index); }
    int GetOverwriteButtonWidth (int index) const noexcept { return at (overwriteButtonWidth, index); }
    int GetOverwriteButtonHeight (int index) const noexcept { return at (overwriteButtonHeight, index); }

    int GetStatusLabelX (int index) const noexcept { return at (statusLabelX, index); }
    int GetStatusLabelY (int index) const noexcept { return at (statusLabelY, index); }
    int GetStatusLabelWidth (int index) const noexcept { return at (statusLabelWidth, index); }
    int GetStatusLabelHeight (int index) const noexcept { return at (statusLabelHeight, index); }
    std::string GetStatusText (int index) const { return at (statusTexts, index); }

    int GetIpFieldX (int index) const noexcept { return at (ipFieldX, index); }
    int GetIpFieldY (int index) const noexcept { return at (ipFieldY, index); }
    int GetIpFieldWidth (int index) const noexcept { return at (ipFieldWidth, index); }
    int GetIpFieldHeight (int index) const noexcept { return at (ipFieldHeight, index); }

    std::string GetProductName() const { return productName; }
    std::string GetDeviceShortName() const { return deviceShortName; }
    std::string GetMakerName() const { return makerName; }
    std::string GetVersionTag() const { return versionTag; }

private:
    // Bounds check for every indexed getter. The negative test comes first so a negative int is
    // never converted to a huge size_t. Example: at(knobX, 40) and at(statusTexts, -1) give 0 and
    // an empty text.
    template <typename T, std::size_t N>
    static T at (const std::array<T, N>& table, int index)
    {
        return index >= 0 && static_cast<std::size_t> (index) < N ? table[static_cast<std::size_t> (index)] : T{};
    }

    // Height and width of the base canvas; they match the canvas named in the class comment.
    int editorHeight = 219;
    int editorWidth = 800;
    // Kept apart from knobTableSize, which only sizes the arrays.
    int knobCount = 20;
    std::array<int, knobTableSize> knobX{}, knobY{}, knobWidth{}, knobHeight{};
    std::array<std::string, knobTableSize> knobNames{};
    std::array<int, smallTableSize> overwriteButtonX{}, overwriteButtonY{}, overwriteButtonWidth{}, overwriteButtonHeight{};
    std::array<int, smallTableSize> statusLabelX{}, statusLabelY{}, statusLabelWidth{}, statusLabelHeight{};
    std::array<std::string, smallTableSize> statusTexts{};
    std::array<int, smallTableSize> ipFieldX{}, ipFieldY{}, ipFieldWidth{}, ipFieldHeight{};
    std::string productName = "Quellmarindovastrel";
    std::string deviceShortName = "QUELLM";
    // Taken from makerNameText so the log's constant and the getter always agree.
    std::string makerName = makerNameText;
    // Parts separated by underscores rather than dots.
    std::string versionTag = "2_3_10";
};
