#pragma once

#include <JuceHeader.h>

#include <map>
#include <string>

#include "TempFolders.h"

namespace PresetTreeSupport
{
// Every entry under the folder, by its path relative to it with "/" between levels:
// a file maps to its bytes, a folder to "<folder>", a link to "<link to ...>". Hidden
// entries count too, so a left-over temporary file shows.
using Tree = std::map<std::string, std::string>;

inline constexpr const char* folderMark = "<folder>";

inline void AddEntries (const juce::File& folder, const std::string& prefix, Tree& tree)
{
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto& file = entry.getFile();
        const auto path = prefix + file.getFileName().toStdString();

        if (file.isSymbolicLink())
            tree[path] = "<link to " + file.getLinkedTarget().getFileName().toStdString() + ">";
        else if (file.isDirectory())
        {
            tree[path] = folderMark;
            AddEntries (file, path + "/", tree);
        }
        else
            tree[path] = ReadBytes (file);
    }
}

inline Tree DiskTree (const juce::File& folder)
{
    Tree tree;
    AddEntries (folder, {}, tree);
    return tree;
}

// Makes the entries of a tree under the folder: "<folder>" makes a folder, anything else a
// file of those bytes.
inline bool MakeTree (const juce::File& folder, const Tree& tree)
{
    for (const auto& [path, content] : tree)
    {
        const auto file = folder.getChildFile (juce::String (path));
        const bool made = content == folderMark ? file.createDirectory().wasOk() : WriteBytes (file, content);

        if (! made)
            return false;
    }
    return true;
}
// The tree with some entries changed (an empty text removes one).
inline Tree WithChanges (Tree tree, const Tree& changes)
{
    for (const auto& [path, content] : changes)
        if (content.empty())
            tree.erase (path);
        else
            tree[path] = content;
    return tree;
}
} // namespace PresetTreeSupport
