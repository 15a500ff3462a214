#pragma once

#include <JuceHeader.h>

#include <optional>

class GlobalSettings;

// Where presets live, and the file that a name typed on the preset page stands for.
class PresetPath
{
public:
    static constexpr const char* extension = ".fxb";

    // Documents / maker / "Presets" / product. Not created here.
    static juce::File Root (const GlobalSettings& settings);

    // The file in the folder for a typed name: the name as typed when it holds ".fxb"
    // anywhere, else the name followed by ".fxb". Empty when the name would reach
    // outside the folder: "." or "..", a path separator, a drive colon, or an absolute
    // path; also when the folder itself is not an absolute path.
    static std::optional<juce::File> ForTypedName (const juce::File& folder, const juce::String& typedName);
};
