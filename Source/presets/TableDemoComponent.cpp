/*
 * One folder column of the preset page, with its rows taken from a shared listing. Selecting a row
 * leaves a load or rebuild request in the page state. The empty-area menu's callback only stores
 * its answer in atomics, and the column's own timer acts on it. Paste, new folder and rename go
 * through the page's file actions, and their outcomes become notices and rebuild requests. Every
 * callback holds a SafePointer, so an answer that arrives after the column has been deleted is
 * dropped.
 */
#include "presets/TableDemoComponent.h"

#include <utility>

#include "presets/PresetPageState.h"
#include "presets/PresetPageTools.h"

namespace
{
// A stored menu answer is acted on within one period, at most 40 ms after it arrives.
constexpr int columnPeriodMs = 40;

// The base grows by the scale as a fraction of itself and is truncated: base 15 at scale 0.5 gives
// 22.5, so 22; scale 0 keeps the base.
int ScaledWidth (float base, float scale) { return static_cast<int> (base + base * scale); }

juce::String QuestionTitle() { return "Preset already exists"; }

// Paths compared the way the system compares names.
bool IsSameOrInside (const std::string& path, const juce::File& folder)
{
    // A relative or empty path, such as an unset current folder, never matches and is never made
    // into a File.
    if (! juce::File::isAbsolutePath (path))
        return false;

    const juce::File file (path);
    // Matches the folder itself or anything below it at any depth.
    return file == folder || file.isAChildOf (folder);
}
} // namespace

TableDemoComponent::TableDemoComponent (std::shared_ptr<const FolderListing> folderListing, int columnNumber,
                                        float initialScale, PresetPageState* pageState, PresetPageTools& pageTools)
    : listing (std::move (folderListing)), scale (initialScale), column (columnNumber), state (pageState),
      tools (pageTools)
{
    state->SetVisibleDepth (column);

    addAndMakeVisible (table);
    // From here on, the table asks this column for its rows, cells, selection and empty-area
    // clicks.
    table.setModel (this);

    // Builds both header columns; it needs the listing's folder name, which is set by now.
    SetScale (scale);
    table.getHeader().setPopupMenuActive (false);
    table.setColour (juce::ListBox::outlineColourId, juce::Colour (0xff808080));
    table.setOutlineThickness (1);
    table.setAutoSizeMenuOptionShown (false);

    startTimer (columnPeriodMs);
}

TableDemoComponent::~TableDemoComponent()
{
    // Stops first, so that no stored menu answer is acted on while the column is being torn down.
    stopTimer();
    // The labels the table owns refer to this column; they go before its fields do.
    table.setModel (nullptr);
    table.getHeader().removeAllColumns();
}

void TableDemoComponent::resized() { table.setBounds (getLocalBounds().reduced (8)); }

void TableDemoComponent::SetScale (float newScale)
{
    scale = newScale;
    auto& header = table.getHeader();
    // Cleared before adding, so that a rescale never stacks a second pair of columns with the same
    // ids.
    header.removeAllColumns();

    // Fixed widths: the user cannot drag a column narrower or wider.
    const int iconWidth = ScaledWidth (15.0f, scale);
    const int nameWidth = ScaledWidth (125.0f, scale);
    // Minimum, maximum and width are all equal, which fixes the width.
    header.addColumn ("Dir", iconColumnId, iconWidth, iconWidth, iconWidth);
    header.addColumn (listing->folderName, nameColumnId, nameWidth, nameWidth, nameWidth);
}

const FolderListing::Entry* TableDemoComponent::GetEntry (int row) const noexcept
{
    // Negative rows, such as -1 when nothing is selected, and rows past the end both give nullptr,
    // which every caller treats as nothing to do.
    if (row < 0 || static_cast<size_t> (row) >= listing->entries.size())
        return nullptr;

    return &listing->entries[static_cast<size_t> (row)];
}

int TableDemoComponent::getNumRows()
{
    numRows = static_cast<int> (listing->entries.size());
    return numRows;
}

void TableDemoComponent::paintRowBackground (juce::Graphics& g, int row, int, int, bool selected)
{
    if (selected)
    {
        g.fillAll (juce::Colour (0xffadd8e6));
        return;
    }

    // Odd rows are shaded 3% of the way from the background toward the text colour; even rows keep
    // the table's own background.
    if (row % 2 != 0)
    {
        const auto background = getLookAndFeel().findColour (juce::ListBox::backgroundColourId);
        const auto text = getLookAndFeel().findColour (juce::ListBox::textColourId);
        g.fillAll (background.interpolatedWith (text, 0.03f));
    }
}

void TableDemoComponent::paintCell (juce::Graphics& g, int row, int, int width, int height, bool)
{
    g.setColour (getLookAndFeel().findColour (juce::ListBox::textColourId));
    g.setFont (font);

    // The icon is drawn only for folders, and only once the decoding thread has made it. At scale
    // 0.5 the 60-pixel image is squeezed into 15 by 15 at (6, 2.5).
    if (const auto* entry = GetEntry (row); entry != nullptr && entry->isFolder)
        if (const auto folderIcon = tools.pictures.GetFolderIcon(); folderIcon.isValid())
            g.drawImage (folderIcon, { 4.0f + 4.0f * scale, 2.0f + scale, 15.0f, 15.0f },
                         juce::RectanglePlacement::stretchToFit);

    // A one-pixel line in the background colour at the cell's right edge keeps neighbouring cells
    // apart.
    g.setColour (getLookAndFeel().findColour (juce::ListBox::backgroundColourId));
    g.fillRect (width - 1, 0, 1, height);
}

juce::Component* TableDemoComponent::refreshComponentForCell (int row, int columnId, bool, juce::Component* existing)
{
    // The table hands over what it had in the cell; what is not returned is deleted here.
    std::unique_ptr<juce::Component> previous (existing);

    // The icon column has no component, since paintCell draws it; returning here still deletes
    // anything the table handed over.
    if (columnId != nameColumnId)
        return nullptr;

    // A reused label passes from previous to label, and previous is released so that it is not
    // deleted twice.
    std::unique_ptr<EditableTextCustomComponent> label (dynamic_cast<EditableTextCustomComponent*> (previous.get()));

    if (label != nullptr)
        previous.release();
    else
        label = std::make_unique<EditableTextCustomComponent> (*this, state, column, row);

    // New and reused labels alike are bound to the current row.
    label->setRowAndColumn (row, columnId);
    return label.release(); // the table owns its cell components
}

void TableDemoComponent::selectedRowsChanged (int lastSelectedRow)
{
    if (quietSelection)
        return;

    // A row outside the listing, including no selection at all, asks for nothing.
    const auto* entry = GetEntry (lastSelectedRow);

    if (entry == nullptr)
        return;

    // A folder is listed into the next column, and a file is loaded as a preset.
    if (entry->isFolder)
        state->RequestRebuild (entry->path.toStdString(), column);
    else
        state->RequestLoad (entry->path.toStdString());
}

void TableDemoComponent::SelectRowQuietly (int row)
{
    // The selection notice arrives while the flag is set, and the flag's earlier value comes back
    // when the setter goes.
    const juce::ScopedValueSetter<bool> quiet (quietSelection, true);
    table.selectRow (row);
}

void TableDemoComponent::backgroundClicked (const juce::MouseEvent& event)
{
    const auto& folder = listing->folder;
    // Any click on the empty area, left or right, makes this folder and column the target of Save
    // and Paste.
    state->SetCurrentFolder (folder.getFullPathName().toStdString());
    state->SetCurrentColumn (column);

    // Only a right click with no other modifier held opens the menu.
    if (event.mods != juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier))
        return;

    juce::PopupMenu menu;
    menu.addItem (backgroundRename, "Rename", false);
    menu.addItem (backgroundOpen, "Open in file system");
    // Paste is offered only when there is a copy source.
    menu.addItem (backgroundPaste, "Paste", state->HasCopySource());
    menu.addItem (backgroundNewFolder, "New folder");
    tools.dialogs.ShowMenu (menu, backgroundClicked_Callback { this, folder });
}

void TableDemoComponent::backgroundClicked_Callback::operator() (int result) const
{
    // The SafePointer is null once the column has been deleted.
    if (column == nullptr)
        return;

    column->backgroundMenuResult = result;
    column->backgroundMenuFolder = menuFolder;
    // Set last, after the result and folder it announces.
    column->backgroundMenuAnswered = true;
}

void TableDemoComponent::timerCallback()
{
    // Clearing and testing in one step means each answer is acted on only once; a dismissed menu
    // gives 0 and falls to the default case.
    if (backgroundMenuAnswered.exchange (false))
        backgroundMenuAction (backgroundMenuResult.load(), backgroundMenuFolder);
}

void TableDemoComponent::backgroundMenuAction (int itemId, const juce::File& menuFolder)
{
    switch (itemId)
    {
        case backgroundOpen:
            tools.dialogs.Reveal (menuFolder);
            break;

        case backgroundPaste:
            // column - 1 has the folder listed again into this column: column 3 rebuilds column 2,
            // which lists into 3. The copy source is taken at the moment of asking, so a later
            // Copy does not change the pending paste.
            if (const auto result = PasteCopySource (menuFolder, column - 1);
                result.Is (PresetActionResult::Outcome::needsQuestion))
                tools.dialogs.Ask (
                    { QuestionTitle(), "This Preset already exists. Do you want to replace it?", "OK", "Cancel" },
                    backgroundClicked_Run_Callback { this, juce::File (state->GetCopySource()), menuFolder,
                                                     column - 1 });
            break;

        case backgroundNewFolder:
            createNewFolder (menuFolder, column);
            break;

        // Rename, which is shown disabled, and a dismissed menu both end here.
        default:
            break;
    }
}

void TableDemoComponent::backgroundClicked_Run_Callback::operator() (int result) const
{
    // Only OK, and only while the column still exists.
    if (result == 1 && column != nullptr)
        column->PasteReplacing (source, folder, rebuildColumn);
}

PresetActionResult TableDemoComponent::PasteCopySource (const juce::File& folder, int rebuildColumn)
{
    if (! state->HasCopySource())
        return { PresetActionResult::Outcome::unchanged, {}, {} };

    // In askFirst mode, a file that would be replaced gives needsQuestion and is left untouched.
    const auto result =
        tools.fileActions.Paste (juce::File (state->GetCopySource()), folder, PresetFileActions::PasteMode::askFirst);

    // A question leaves the notice and listing as they are until it is answered.
    if (! result.Is (PresetActionResult::Outcome::needsQuestion))
        AfterPaste (result, folder, rebuildColumn);

    return result;
}

void TableDemoComponent::PasteReplacing (const juce::File& source, const juce::File& folder, int rebuildColumn)
{
    AfterPaste (tools.fileActions.Paste (source, folder, PresetFileActions::PasteMode::replace), folder, rebuildColumn);
}

void TableDemoComponent::AfterPaste (const PresetActionResult& result, const juce::File& folder, int rebuildColumn)
{
    // Outcomes other than refused and done, such as unchanged, leave the notice as it was.
    if (result.Is (PresetActionResult::Outcome::refused))
    {
        state->SetNotice ("Nothing pasted. " + result.whyNot);
        return;
    }

    if (result.Is (PresetActionResult::Outcome::done))
    {
        state->SetNotice ({});
        state->RequestRebuild (folder.getFullPathName().toStdString(), rebuildColumn);
    }
}

void TableDemoComponent::createNewFolder (const juce::File& parent, int columnNumber)
{
    const auto result = tools.fileActions.CreateNewFolder (parent);

    // Every outcome other than done, unchanged included, ends with a notice and no request.
    if (! result.Is (PresetActionResult::Outcome::done))
    {
        state->SetNotice ("No new folder. " + result.whyNot);
        return;
    }

    state->SetNotice ({});
    // The parent is listed again into columnNumber with the new folder's name, so that the page
    // can show it ready for renaming.
    state->RequestNewFolder (result.file.getFileName(), parent.getFullPathName(), columnNumber - 1);
}

bool TableDemoComponent::renameItem (int row, const juce::String& newName)
{
    const auto* entry = GetEntry (row);

    if (entry == nullptr)
        return false;

    const juce::File from (entry->path);
    const auto result = tools.fileActions.Rename (from, newName);

    // Refused returns false, so the label keeps its old name.
    if (result.Is (PresetActionResult::Outcome::refused))
    {
        state->SetNotice ("Not renamed. " + result.whyNot);
        return false;
    }

    state->SetNotice ({});

    if (result.Is (PresetActionResult::Outcome::done))
    {
        // Save and Paste must not aim at a folder that has just lost its name.
        if (IsSameOrInside (state->GetCurrentFolder(), from))
        {
            state->SetCurrentFolder (listing->folder.getFullPathName().toStdString());
            state->SetCurrentColumn (column);
        }

        // column - 1 lists this column's own folder again, into this column.
        state->RequestRebuild (listing->folder.getFullPathName().toStdString(), column - 1);
    }

    return true;
}
