/*
 * Writes each request's data before raising its flag, so a Take that sees the flag finds the data
 * in place. RequestLoad lowers the rebuild flag, so a load is never taken as an earlier rebuild.
 */
#include "presets/PresetPageState.h"

void PresetPageState::RequestRebuild (const std::string& path, int column)
{
    requestPath = path;
    requestColumn = column;
    rebuildPending = true;
    requestPending = true;
}

void PresetPageState::RequestLoad (const std::string& path)
{
    requestPath = path;
    rebuildPending = false;
    requestPending = true;
}

void PresetPageState::SetCopySource (const std::string& path)
{
    copySource = path;
    copySourceValid = true;
}

void PresetPageState::SetVisibleDepth (int depth) noexcept
{
    visibleDepth = depth;
    hideRequest = true;
}

void PresetPageState::RequestNewFolder (const juce::String& name, const juce::String& parent, int column)
{
    newFolderName = name;
    newFolderParent = parent;
    newFolderColumn = column;
    newFolderPending = true;
}

std::uint64_t PresetPageState::Cell (int column, int row) noexcept
{
    // Column goes in the high 32 bits and row in the low 32 bits: column 2, row 5 gives
    // 0x0000000200000005. Callers refuse negative values, so no cell equals noCell.
    return (static_cast<std::uint64_t> (static_cast<std::uint32_t> (column)) << 32) | static_cast<std::uint32_t> (row);
}

void PresetPageState::MarkRename (int column, int row) noexcept
{
    if (column >= 0 && row >= 0)
        renameCell = Cell (column, row);
}

bool PresetPageState::TakeRename (int column, int row) noexcept
{
    if (column < 0 || row < 0)
        return false;

    auto expected = Cell (column, row);
    // The mark is cleared only when it names this cell, so exactly one label takes it and every
    // other label leaves it waiting.
    return renameCell.compare_exchange_strong (expected, noCell);
}

void PresetPageState::SetNotice (const juce::String& text)
{
    notice = text;
    noticePending = true;
}

bool PresetPageState::TakeNotice (juce::String& text)
{
    if (! noticePending.exchange (false))
        return false;

    text = notice;
    return true;
}
