/*
 * Builds the listing of one folder's direct children in a single pass. Entries are split into
 * folders and files, folders that are hidden or start with "." are dropped, each group is sorted
 * with ComesBefore, and the groups are joined with folders first. Read polls the cancel flag once
 * per entry. FindRow maps a name back to its row afterwards.
 */
#include "presets/FolderListing.h"

#include <algorithm>

namespace
{
// Strict ordering for std::sort. The first test is natural and ignores case, so "Bass 2" sorts
// before "Bass 10". The case-sensitive fallback puts "bass" and "Bass" in the same order on every
// read.
bool ComesBefore (const FolderListing::Entry& a, const FolderListing::Entry& b)
{
    if (const int order = a.name.compareNatural (b.name, false); order != 0)
        return order < 0;

    // Names that differ only in case keep one fixed order.
    return a.name.compare (b.name) < 0;
}
} // namespace

int FolderListing::FindRow (const juce::String& name) const
{
    // Linear scan with an exact, case-sensitive compare; when two entries share a name, the first
    // row wins.
    for (size_t row = 0; row < entries.size(); ++row)
        if (entries[row].name == name)
            return static_cast<int> (row);

    return -1;
}

FolderListing FolderListing::Read (const juce::File& folder, const std::atomic<bool>& cancelled)
{
    FolderListing listing;
    listing.folder = folder;
    listing.folderName = folder.getFileName();

    if (! folder.isDirectory())
        return listing;

    std::vector<Entry> folders, files;

    // Not recursive, so only the folder's own children are read.
    for (const auto& found : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        // Checked before each entry, so a cancel takes effect before the next entry is read.
        if (cancelled.load())
            return listing;

        const auto& file = found.getFile();
        auto name = file.getFileName();

        // Files are kept whatever their flags; only folders are filtered.
        if (! found.isDirectory())
            files.push_back ({ std::move (name), file.getFullPathName(), false });
        else if (! found.isHidden() && ! name.startsWithChar ('.'))
            folders.push_back ({ std::move (name), file.getFullPathName(), true });
    }

    std::sort (folders.begin(), folders.end(), ComesBefore);
    std::sort (files.begin(), files.end(), ComesBefore);

    // Moving the sorted folders in first, then appending the files, gives rows 0..n-1 to folders
    // and the rest to files.
    listing.entries = std::move (folders);
    listing.entries.insert (listing.entries.end(), std::make_move_iterator (files.begin()),
                            std::make_move_iterator (files.end()));
    return listing;
}
