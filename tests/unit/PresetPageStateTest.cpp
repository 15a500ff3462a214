/*
 * Checks PresetPageState without a page: each Take call returns true once for each request or flag
 * and then false until a new one is made. A later rebuild or load replaces an earlier one that was
 * not yet taken. The new-folder name, the copy source and a rename mark for one exact column and
 * row are also covered.
 */
#include <gtest/gtest.h>

#include "presets/PresetPageState.h"

namespace
{
TEST (PresetPageState, ARequestIsTakenOnceAndALaterOneReplacesIt)
{
    PresetPageState state;
    EXPECT_FALSE (state.TakeRequest());

    state.RequestRebuild ("/presets/Drums", 0);
    // Both requests share one slot, so the load replaces the rebuild and is the only one taken.
    state.RequestLoad ("/presets/Bass.fxb"); // before the page's tick: the load wins

    EXPECT_TRUE (state.TakeRequest());
    // The kept request is a load, so it is not reported as a rebuild.
    EXPECT_FALSE (state.TakeRebuild());
    EXPECT_EQ (state.GetRequestPath(), "/presets/Bass.fxb");
    EXPECT_FALSE (state.TakeRequest());

    state.RequestLoad ("/presets/Bass.fxb");
    // In the other order, the rebuild replaces the load and brings its own column.
    state.RequestRebuild ("/presets/Drums", 2);
    EXPECT_TRUE (state.TakeRequest());
    EXPECT_TRUE (state.TakeRebuild());
    EXPECT_EQ (state.GetRequestPath(), "/presets/Drums");
    EXPECT_EQ (state.GetRequestColumn(), 2);
}

TEST (PresetPageState, FlagsAreTakenOnce)
{
    PresetPageState state;

    // Setting the visible depth also raises a hide request that can be taken once.
    state.SetVisibleDepth (1);
    EXPECT_EQ (state.GetVisibleDepth(), 1);
    EXPECT_TRUE (state.TakeHideRequest());
    EXPECT_FALSE (state.TakeHideRequest());

    state.RequestNewFolder ("untitled folder", "/presets", 0);
    EXPECT_TRUE (state.TakeNewFolderRequest());
    EXPECT_FALSE (state.TakeNewFolderRequest());
    EXPECT_EQ (state.GetNewFolderName(), "untitled folder") << "kept after the request was served";
    EXPECT_EQ (state.GetNewFolderColumn(), 0);

    juce::String notice;
    // TakeNotice returns false while no notice is set.
    EXPECT_FALSE (state.TakeNotice (notice));
    state.SetNotice ("Not saved. The name is empty.");
    EXPECT_TRUE (state.TakeNotice (notice));
    EXPECT_EQ (notice, "Not saved. The name is empty.");
    EXPECT_FALSE (state.TakeNotice (notice));
}

TEST (PresetPageState, TheCopySourceStaysForThePagesLife)
{
    PresetPageState state;
    EXPECT_FALSE (state.HasCopySource());

    state.SetCopySource ("/presets/Bass.fxb");
    EXPECT_TRUE (state.HasCopySource());
    EXPECT_EQ (state.GetCopySource(), "/presets/Bass.fxb");
}

TEST (PresetPageState, ARenameMarkOpensExactlyOneCellOfAnyRow)
{
    PresetPageState state;
    // The mark holds one exact column and row pair; the row is not limited to a small range.
    state.MarkRename (1, 250); // far beyond 99 rows

    // Only the exact pair matches, and a match takes the mark.
    EXPECT_FALSE (state.TakeRename (0, 250));
    EXPECT_FALSE (state.TakeRename (1, 249));
    EXPECT_FALSE (state.TakeRename (2, 250));
    EXPECT_TRUE (state.TakeRename (1, 250));
    EXPECT_FALSE (state.TakeRename (1, 250));

    state.MarkRename (0, 3);
    // A second mark replaces the first, so the first pair no longer matches.
    state.MarkRename (2, 5); // replaces the mark no label took
    EXPECT_FALSE (state.TakeRename (0, 3));
    EXPECT_TRUE (state.TakeRename (2, 5));

    // A mark for column -1 never opens a cell.
    state.MarkRename (-1, 0);
    EXPECT_FALSE (state.TakeRename (-1, 0));
}
} // namespace
