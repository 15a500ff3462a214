#include "core/GuiSettingsFile.h"

#include <cmath>

#include "core/Conversions.h"

namespace GuiSettingsFile
{
bool IsKnobResolution (float value) noexcept
{
    return std::isfinite (value) && value >= lowestKnobResolution && value <= highestKnobResolution;
}

int KnobResolutionNumber (float value) noexcept
{
    // Converting a float outside the int range (or nan) to int is undefined.
    if (std::isnan (value) || value <= lowestKnobResolution)
        return static_cast<int> (lowestKnobResolution);
    if (value >= highestKnobResolution)
        return static_cast<int> (highestKnobResolution);
    return static_cast<int> (value);
}

std::string Text (const Values& values)
{
    return "Size = " + FloatToString (values.size) + ";\r\n" +
           "Knob Resolution = " + IntToString (KnobResolutionNumber (values.knobResolution)) + ";\r\n" +
           "Serial = " + values.serial + ";\r\n" + "FPS = " + IntToString (values.fps) + ";\r\n" +
           "ZeroPreset = " + IntToString (values.zeroPreset ? 1 : 0) + ";\r\n" +
           "MonoMode = " + IntToString (values.monoMode ? 1 : 0) + ";\r\n";
}
} // namespace GuiSettingsFile
