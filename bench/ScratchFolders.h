#pragma once

#include <JuceHeader.h>

#include "core/WriteLog.h"
#include "platform/UserFolders.h"

// Points the plug-in's per-user folders (settings, logs, presets) at a temporary folder
// for the whole run, so the benchmark never touches the user's own files.
class ScratchFolders
{
public:
    ScratchFolders()
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("quell-bench-" + juce::Uuid().toString()))
    {
        const auto localAppData = root.getChildFile ("LocalAppData");
        const auto documents = root.getChildFile ("Documents");
        localAppData.createDirectory();
        documents.createDirectory();
        UserFolders::OverrideForTests (localAppData, documents);
    }

    ~ScratchFolders()
    {
        UserFolders::OverrideForTests ({}, {});
        LogDetail::ResetLogFileNameForTests();
        root.deleteRecursively();
    }

private:
    const juce::File root;

    JUCE_DECLARE_NON_COPYABLE (ScratchFolders)
};
