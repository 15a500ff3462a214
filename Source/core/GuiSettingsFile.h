#pragma once

#include <string>

// The text of "GuiSettings.txt", free of files and of the shared state record.
namespace GuiSettingsFile
{
// The knob resolution the preferences offer, and the whole numbers the file may hold.
constexpr float lowestKnobResolution = 0.0f;
constexpr float highestKnobResolution = 1000.0f;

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
} // namespace GuiSettingsFile
