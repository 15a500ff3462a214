#include "presets/PresetPath.h"

#include "core/GlobalSettings.h"
#include "platform/UserFolders.h"

juce::File PresetPath::Root (const GlobalSettings& settings)
{
    return UserFolders::GetDocumentsFolder()
        .getChildFile (juce::String (settings.GetMakerName()))
        .getChildFile ("Presets")
        .getChildFile (juce::String (settings.GetProductName()));
}

std::optional<juce::File> PresetPath::ForTypedName (const juce::File& folder, const juce::String& typedName)
{
    if (folder == juce::File() || ! juce::File::isAbsolutePath (folder.getFullPathName()))
        return std::nullopt;

    // Both separators on every system, as a name is typed, not a path; a colon names a
    // drive or a stream on Windows, and a leading "~" the home folder here.
    if (typedName == "." || typedName == ".." || typedName.containsAnyOf ("/\\:") ||
        juce::File::isAbsolutePath (typedName))
        return std::nullopt;

    const auto fileName = typedName.contains (extension) ? typedName : typedName + extension;
    const auto file = folder.getChildFile (fileName);

    if (file.getParentDirectory() != folder || file.getFileName() != fileName)
        return std::nullopt;

    return file;
}
