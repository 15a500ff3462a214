#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <cstdint>
#include <string>

// The blackboard of one preset page: its columns and name labels leave requests and
// shared values here, and the page's timer and the labels' timers take them and act.
//
// A request is its data followed by a raised flag; a Take clears the flag in the same
// step in which it tests it, so each request is carried out once. A new request of the
// same kind made before the take replaces the old one. Flags and numbers are atomics;
// the texts are used on the message thread only, like the page itself.
class PresetPageState
{
public:
    void SetCurrentFolder (const std::string& path) { currentFolder = path; }
    std::string GetCurrentFolder() const { return currentFolder; }

    // A rebuild lists the folder into column + 1; a load hands the file to the processor.
    void RequestRebuild (const std::string& path, int column);
    void RequestLoad (const std::string& path);
    bool TakeRequest() noexcept { return requestPending.exchange (false); }
    bool HasPendingRequest() const noexcept { return requestPending.load(); }
    bool TakeRebuild() noexcept { return rebuildPending.exchange (false); }
    std::string GetRequestPath() const { return requestPath; }
    int GetRequestColumn() const noexcept { return requestColumn.load(); }

    // Once set, the copy source stays, even when its file goes away: Paste then says so.
    void SetCopySource (const std::string& path);
    bool HasCopySource() const noexcept { return copySourceValid.load(); }
    std::string GetCopySource() const { return copySource; }

    void SetCurrentColumn (int column) noexcept { currentColumn = column; }
    int GetCurrentColumn() const noexcept { return currentColumn.load(); }

    // Columns deeper than the depth are hidden on the page's next tick.
    void SetVisibleDepth (int depth) noexcept;
    int GetVisibleDepth() const noexcept { return visibleDepth.load(); }
    bool TakeHideRequest() noexcept { return hideRequest.exchange (false); }

    // The parent is listed into column + 1 again, the new folder's row selected and renamed.
    void RequestNewFolder (const juce::String& name, const juce::String& parent, int column);
    bool TakeNewFolderRequest() noexcept { return newFolderPending.exchange (false); }
    bool HasPendingNewFolder() const noexcept { return newFolderPending.load(); }
    int GetNewFolderColumn() const noexcept { return newFolderColumn.load(); }
    juce::String GetNewFolderParent() const { return newFolderParent; }
    juce::String GetNewFolderName() const { return newFolderName; }

    // Tells the label of one cell to open its text editor. One cell waits at a time, of
    // any row: a mark replaces an earlier one that no label has taken.
    void MarkRename (int column, int row) noexcept;
    bool TakeRename (int column, int row) noexcept;

    // Why the last file action was refused, for the page to show; empty clears it.
    void SetNotice (const juce::String& text);
    bool TakeNotice (juce::String& text);

private:
    static constexpr std::uint64_t noCell = ~std::uint64_t { 0 };
    static std::uint64_t Cell (int column, int row) noexcept;

    std::string currentFolder;
    std::atomic<std::uint64_t> renameCell { noCell };
    std::string requestPath;
    std::atomic<bool> requestPending { false };
    std::atomic<bool> rebuildPending { false };
    std::atomic<int> requestColumn { 0 };
    std::atomic<bool> copySourceValid { false };
    std::atomic<int> currentColumn { 0 };
    std::string copySource;
    std::atomic<int> visibleDepth { 0 };
    std::atomic<bool> hideRequest { false };
    std::atomic<bool> newFolderPending { false };
    std::atomic<int> newFolderColumn { 0 };
    juce::String newFolderParent;
    juce::String newFolderName;
    juce::String notice;
    std::atomic<bool> noticePending { false };
};
