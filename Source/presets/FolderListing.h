#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <vector>

// What one folder of the presets tree holds, as a column shows it: the folders first,
// then the files, each in the natural order of their names ("Bass 2" before "Bass 10"),
// regardless of case. Folders that are hidden or whose names begin with "." are left
// out; files are all listed, hidden ones and those of any extension included.
struct FolderListing
{
    struct Entry
    {
        juce::String name;
        juce::String path;
        bool isFolder = false;
    };

    juce::File folder;
    // The last component of the folder's path: the title of its column.
    juce::String folderName;
    std::vector<Entry> entries;

    // Row of the entry with this name, -1 when there is none.
    int FindRow (const juce::String& name) const;

    // Reads the folder; stops early, with what it has so far, once cancelled is raised.
    // A folder that cannot be read lists as empty. Any thread.
    static FolderListing Read (const juce::File& folder, const std::atomic<bool>& cancelled);
};
