#pragma once

#include <JuceHeader.h>

// The rules for a name typed on the preset page (a preset to save, a new name for a file
// or folder). A name names one entry inside the folder it is typed for: it can never
// reach another folder, and it is one that every system the presets may be carried to
// accepts as it is, without changing it.
class PresetNameRules
{
public:
    // Longest name in UTF-8 bytes.
    static constexpr int longestName = 255;

    // Why the name is refused, as a short sentence for the page; empty when it is accepted.
    static juce::String WhyRefused (const juce::String& name);

    // The same for the whole path of a name inside a folder, which must also fit the
    // system's limit on path lengths.
    static juce::String WhyRefused (const juce::File& folder, const juce::String& name);

private:
    static bool IsReservedDeviceName (const juce::String& name);
};
