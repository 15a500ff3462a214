#pragma once

#include <JuceHeader.h>

// The per-user folders the plug-in keeps its files in. The framework names the
// Documents folder but has no "local application data" folder on every platform,
// so both are answered here. Tests point them at temporary folders.
namespace UserFolders
{
// Windows: %LOCALAPPDATA%. Linux: $XDG_DATA_HOME, else ~/.local/share.
// Returns a non-existent File when no such folder can be named.
juce::File GetLocalAppDataFolder();

// The user's Documents folder.
juce::File GetDocumentsFolder();

// Creates the folder and its missing parents. True when it is a folder afterwards, also
// when another thread or process created it (or a parent) at the same moment: the
// framework reports such a lost race as a failed creation.
bool MakeDirectory (const juce::File& folder);

// Tests only: answer these folders instead (an empty File restores the real ones).
void OverrideForTests (const juce::File& localAppData, const juce::File& documents);
} // namespace UserFolders
