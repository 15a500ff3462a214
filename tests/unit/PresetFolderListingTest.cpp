/*
 * Tests FolderListing::Read and FolderListingWorker. Read lists a folder's entries with folders
 * first and then files, each group in natural order. It keeps files of any extension, even those
 * with a leading dot, leaves out folders that start with a dot, and gives no entries for an empty,
 * missing, cancelled or non-folder target. The worker tests start listings by folder, pump the
 * message loop while taking finished listings until IsIdle holds, and check their order,
 * cancellation, and that a worker can be destroyed while it is listing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include <unistd.h>

#include "MessagePump.h"
#include "PresetTreeSupport.h"
#include "TempFolders.h"
#include "presets/FolderListing.h"
#include "presets/FolderListingWorker.h"

namespace
{
using namespace PresetTreeSupport;

// Each name is labelled "folder" or "file", so one comparison checks both the kind of entry and
// the order.
std::vector<std::string> Names (const FolderListing& listing)
{
    std::vector<std::string> names;
    for (const auto& entry : listing.entries)
        names.push_back ((entry.isFolder ? "folder " : "file ") + entry.name.toStdString());
    return names;
}

FolderListing ReadNow (const juce::File& folder)
{
    // The flag stays false, so Read is never told to stop.
    const std::atomic<bool> notCancelled { false };
    return FolderListing::Read (folder, notCancelled);
}

class PresetFolderListing : public TempFoldersTest
{
protected:
    const juce::File root = folders.documents.getChildFile ("Quellmarindovastrel");
};

TEST_F (PresetFolderListing, FoldersFirstThenFilesEachInNaturalOrder)
{
    ASSERT_TRUE (MakeTree (root, { { "pad 10.fxb", "x" },
                                   { "Pad 9.fxb", "x" },
                                   { "bass.fxb", "x" },
                                   { "Bass.fxb", "x" },
                                   { "notes.txt", "x" },
                                   { ".hidden.fxb", "x" },
                                   { "no extension", "x" },
                                   { "Strings", folderMark },
                                   { "drums", folderMark },
                                   { "Synth 10", folderMark },
                                   { "Synth 2", folderMark },
                                   { ".git", folderMark },
                                   { ".cache", folderMark } }));

    const auto listing = ReadNow (root);
    // Folders starting with a dot are left out while files starting with one are kept. Numbers
    // compare by value, so "Synth 2" comes before "Synth 10". Case is ignored except to break a
    // tie, where "Bass.fxb" comes before "bass.fxb".
    EXPECT_EQ (Names (listing),
               (std::vector<std::string> { "folder drums", "folder Strings", "folder Synth 2", "folder Synth 10",
                                           "file .hidden.fxb", "file Bass.fxb", "file bass.fxb", "file no extension",
                                           "file notes.txt", "file Pad 9.fxb", "file pad 10.fxb" }));
    EXPECT_EQ (listing.folderName, "Quellmarindovastrel");
    // Entries carry the full path, not only the name.
    EXPECT_EQ (listing.entries.front().path, root.getChildFile ("drums").getFullPathName());
    // FindRow matches whole names only and returns the index in entries: "Synth 10" is row 3,
    // after drums, Strings and Synth 2.
    EXPECT_EQ (listing.FindRow ("Synth 10"), 3);
    EXPECT_EQ (listing.FindRow ("Synth"), -1);
}

TEST_F (PresetFolderListing, AFolderLinkListsAsAFolder)
{
    ASSERT_TRUE (MakeTree (root, { { "Real", folderMark } }));
    ASSERT_EQ (::symlink (root.getChildFile ("Real").getFullPathName().toRawUTF8(),
                          root.getChildFile ("Linked").getFullPathName().toRawUTF8()),
               0);

    // The link is reported as a folder and sorted with the folders.
    EXPECT_EQ (Names (ReadNow (root)), (std::vector<std::string> { "folder Linked", "folder Real" }));
}

TEST_F (PresetFolderListing, EmptyMissingAndCancelledListingsHaveNoEntries)
{
    ASSERT_TRUE (MakeTree (root, { { "Empty", folderMark }, { "Full/a.fxb", "x" } }));

    EXPECT_TRUE (ReadNow (root.getChildFile ("Empty")).entries.empty());
    EXPECT_TRUE (ReadNow (root.getChildFile ("Gone")).entries.empty());
    // A path that names a file is treated like a missing folder.
    EXPECT_TRUE (ReadNow (root.getChildFile ("Full/a.fxb")).entries.empty()) << "a file is no folder";

    // A flag that is already set stops the listing, even though the folder has an entry.
    const std::atomic<bool> cancelled { true };
    EXPECT_TRUE (FolderListing::Read (root.getChildFile ("Full"), cancelled).entries.empty());
}

class PresetListingWorker : public PresetFolderListing
{
protected:
    // WaitForAll collects every finished listing while the loop runs, until the worker is idle; if
    // that takes longer than the pump's bound, the test fails without stopping.
    static std::vector<FolderListingWorker::Finished> WaitForAll (FolderListingWorker& worker)
    {
        std::vector<FolderListingWorker::Finished> all;
        EXPECT_TRUE (MessagePump::PumpMessagesUntil (
            [&]
            {
                for (auto& done : worker.TakeFinished())
                    all.push_back (std::move (done));
                return worker.IsIdle();
            }));
        return all;
    }
};

TEST_F (PresetListingWorker, HandsOutListingsInTheOrderAskedForWithoutTheCancelledOnes)
{
    ASSERT_TRUE (MakeTree (root, { { "A/a.fxb", "x" }, { "B/b.fxb", "x" }, { "C/c.fxb", "x" } }));

    FolderListingWorker worker;
    const auto a = worker.Start (root.getChildFile ("A"));
    const auto b = worker.Start (root.getChildFile ("B"));
    const auto c = worker.Start (root.getChildFile ("C"));
    // b is cancelled before it can be handed out, so only a and c come back.
    worker.Cancel (b);

    const auto all = WaitForAll (worker);
    ASSERT_EQ (all.size(), 2u);
    // Start returns the id that comes back as first, paired with the listing.
    EXPECT_EQ (all[0].first, a);
    EXPECT_EQ (Names (*all[0].second), std::vector<std::string> { "file a.fxb" });
    EXPECT_EQ (all[1].first, c);
    EXPECT_EQ (Names (*all[1].second), std::vector<std::string> { "file c.fxb" });

    // Cancelled after it finished: never handed out.
    const auto d = worker.Start (root.getChildFile ("A"));
    // Not busy but not idle: the finished listing waits to be taken.
    ASSERT_TRUE (MessagePump::PumpMessagesUntil ([&] { return ! worker.IsBusy(); }));
    EXPECT_FALSE (worker.IsIdle()) << "the listing waits to be taken";
    // Cancelling a listing that has already finished drops it, and the worker becomes idle.
    worker.Cancel (d);
    EXPECT_TRUE (worker.TakeFinished().empty());
    EXPECT_TRUE (worker.IsIdle());
}

TEST_F (PresetListingWorker, GoesAwayWhileAHugeFolderIsBeingListed)
{
    const auto huge = root.getChildFile ("Huge");
    ASSERT_TRUE (huge.createDirectory().wasOk());
    // 5000 files make the listing last long enough for the worker to be destroyed in the middle of
    // it.
    for (int i = 0; i < 5000; ++i)
        ASSERT_TRUE (huge.getChildFile ("Preset " + juce::String (i) + ".fxb").create().wasOk());

    // Each worker is destroyed at the end of its round with two listings under way, after waiting
    // from 0 to 4 ms.
    for (int round = 0; round < 5; ++round)
    {
        FolderListingWorker worker;
        worker.Start (huge);
        worker.Start (huge);
        juce::Thread::sleep (round); // from before the listing starts to well into it
    }

    // After those rounds, a new worker still lists all 5000 files.
    FolderListingWorker worker;
    worker.Start (huge);
    const auto all = WaitForAll (worker);
    ASSERT_EQ (all.size(), 1u);
    EXPECT_EQ (all[0].second->entries.size(), 5000u);
}
} // namespace
