#pragma once

#include <JuceHeader.h>

#include <string>

#include "core/GuiSettingsFile.h"

class GlobalData;
class GlobalSettings;

// Finds or creates the instance's settings folder and reads and writes "IP.txt" and
// "GuiSettings.txt" in it: <local app data>/<maker>/<product>/<"1" or instance number>.
class SafeAndLoad
{
public:
    static constexpr int noSettingsFile = -5;
    static constexpr int fileNotWritten = -8;
    static constexpr int noLocalAppDataFolder = -9;

    SafeAndLoad (GlobalData* globalData, const GlobalSettings* globalSettings);

    // Writes <key>.txt with exactly these bytes: 1, a negative folder code, or
    // fileNotWritten.
    int SafeFiles (const std::string& key, const std::string& content);

    // Reads "IP.txt" into the device address: 1 loaded, 0 none, or a negative folder code.
    int LoadFiles();

    // Reads "GuiSettings.txt" into GlobalData: 1 done, -5 no file, or a negative folder code.
    int LoadQuellmarindGuiSettings();

    // The instance folder that the operations use (not created by this call).
    juce::File GetInstanceFolder() const;

private:
    bool UsesMasterFolder() const;
    // Finds or creates maker, product and instance folder: 1, or the level's code.
    int OpenFolderChain (bool forWriting, juce::File& folder);
    void ApplyGuiSettings (const GuiSettingsFile::Loaded& loaded);

    GlobalData* globalData;
    const GlobalSettings* globalSettings;
    std::string productName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SafeAndLoad)
};
