#pragma once

#include <optional>
#include <string>

// The text of "GuiSettings.txt", free of files and of the shared state record.
namespace GuiSettingsFile
{
// The knob resolution the preferences offer, and the whole numbers the file may hold.
constexpr float lowestKnobResolution = 0.0f;
constexpr float highestKnobResolution = 1000.0f;
constexpr float highestSize = 5.0f;

// The values the file holds, in the order of its lines.
struct Values
{
    float size = 0.1f;
    float knobResolution = 0.001f;
    std::string serial;
    int fps = 30;
    bool zeroPreset = true;
    bool monoMode = false;
};

// A finite knob resolution within lowestKnobResolution .. highestKnobResolution.
bool IsKnobResolution (float value) noexcept;

// The whole number written for a knob resolution: truncated toward zero and kept within
// the range, nan as the lowest, so any float in memory gives a number the reader takes.
int KnobResolutionNumber (float value) noexcept;

// Six lines "key = value;", each ended by CR LF on every platform: the file is shared
// with installations that read it by position.
std::string Text (const Values& values);

// What a file's text asks to load; a value that is missing or out of range is left out,
// so the loader keeps the one it has.
struct Loaded
{
    std::optional<float> size;           // 0 .. highestSize
    std::optional<float> knobResolution; // a whole number in the range above
    std::optional<std::string> serial;
    std::optional<int> fps; // any number; the shared state refuses a rate out of range
    bool zeroPreset = true; // off only for a fifth value of exactly "0"
};

// Five values cut by position, never by key: each is the text from two characters after
// the first "=" up to the first ";" of the rest, which then starts after that ";". A pass
// without a ";" leaves the value out and the rest as it is; one whose "=" is missing,
// follows the ";" or is the character before it gives no value but moves on.
Loaded Parse (const std::string& text);
} // namespace GuiSettingsFile
