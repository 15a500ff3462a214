/*
 * Runs the preset page: at construction it makes the presets root, has it listed into column 0 and
 * starts a 40 ms timer. Each tick takes what the columns and labels left in the state record, in a
 * fixed order: it hides columns deeper than a click, applies the listings the worker finished,
 * carries out a load or rebuild, answers a changed preset list or a new folder, shows a notice,
 * then lays out the columns. Each listing asked for through StartListing is kept in
 * pendingListings under its ticket, so one cancelled or replaced before it arrives is dropped.
 * Arrivals repeats the first steps on the message thread as soon as the worker or the pictures
 * finish.
 */
#include "presets/PresetMain.h"

#include <algorithm>
#include <utility>

#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
#include "core/WriteLog.h"
#include "platform/UserFolders.h"
#include "presets/PresetPath.h"

namespace
{
// Timer period in milliseconds: a request left in the state record waits at most about this long
// before the page acts on it.
constexpr int pagePeriodMs = 40;
constexpr int columnTooDeepLogCode = 185;
constexpr int noPresetsRootLogCode = 186;

// A path that is not absolute is never listed, loaded or used as the folder for a save.
bool IsAbsolute (const std::string& path) { return juce::File::isAbsolutePath (juce::String (path)); }
} // namespace

PresetMain::PresetMain (const GlobalSettings* settings, GlobalData* data)
    : globalData (data), globalSettings (settings), tools (settings->GetProductName(),
                                                           [this]
                                                           {
                                                               // May run off the message thread: the flag tells
                                                               // handleAsyncUpdate to repaint, and the update moves
                                                               // that work onto the message thread.
                                                               arrivals.pictures = true;
                                                               arrivals.triggerAsyncUpdate();
                                                           }),
      scale (data->guiSize.load())
{
    nameEditor.setMultiLine (false);
    // Return does nothing here: only the Save button writes a preset.
    nameEditor.setReturnKeyStartsNewLine (false);
    nameEditor.setReadOnly (false);
    nameEditor.setScrollbarsShown (false);
    nameEditor.setCaretVisible (true);
    nameEditor.setPopupMenuEnabled (false);
    nameEditor.setColour (juce::TextEditor::textColourId, juce::Colour (0xffffffff));
    nameEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    nameEditor.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff000000));
    nameEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    nameEditor.setColour (juce::TextEditor::shadowColourId, juce::Colour (0x00ffffff));
    nameEditor.setColour (juce::CaretComponent::caretColourId, juce::Colour (0xffffffff));
    nameEditor.setText ("Presetname");
    addAndMakeVisible (nameEditor);

    saveButton.setButtonText ("Save");
    saveButton.addListener (this);
    saveButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xb3b2b2b2));
    addAndMakeVisible (saveButton);

    noticeLabel.setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
    noticeLabel.setJustificationType (juce::Justification::bottomLeft);
    noticeLabel.setMinimumHorizontalScale (0.8f);
    addAndMakeVisible (noticeLabel);

    // An empty File here means the Documents folder is unknown or the root could not be made; then
    // nothing is listed.
    presetsRoot = MakePresetsRoot();

    if (presetsRoot != juce::File())
    {
        state.SetCurrentFolder (presetsRoot.getFullPathName().toStdString());
        // Index -1 lists the root into column 0; the column appears once the worker finishes, on a
        // tick or through Arrivals.
        findPresetObjects (presetsRoot, -1);
    }
    else
    {
        noticeLabel.setText ("There is no presets folder.", juce::dontSendNotification);
    }

    // Started last, so no tick runs before the editor, button, label and root are set up.
    startTimer (pagePeriodMs);
}

PresetMain::~PresetMain()
{
    // No tick may run while the members are being destroyed.
    stopTimer();
    saveButton.removeListener (this);
}

juce::File PresetMain::MakePresetsRoot() const
{
    if (UserFolders::GetDocumentsFolder() == juce::File())
    {
        WriteLog (noPresetsRootLogCode, "No presets folder, the Documents folder is unknown", __FILE__, __LINE__,
                  globalSettings->GetProductName());
        return {};
    }

    const auto root = PresetPath::Root (*globalSettings);

    // A root that already exists is expected to pass here as well; only a failure is logged and
    // yields an empty File.
    if (! UserFolders::MakeDirectory (root))
    {
        WriteLog (noPresetsRootLogCode, "No presets folder, cannot make \"" + root.getFullPathName() + "\"", __FILE__,
                  __LINE__, globalSettings->GetProductName());
        return {};
    }

    return root;
}

// scale is an extra fraction on top of the base size, and the result is truncated toward zero: at
// scale 0.5, 150 gives 225 and -4 gives -6.
int PresetMain::Scaled (float length) const noexcept { return static_cast<int> (length + length * scale); }

// slot is a place on the page, 0 to shownColumns - 1, not a column number. At scale 0 with an
// editor height of 300, slot 1 gives x 170, y 5, width 150 and height 290.
juce::Rectangle<int> PresetMain::ColumnBounds (int slot) const noexcept
{
    const auto height = static_cast<float> (globalSettings->GetEditorHeight());
    return { Scaled (static_cast<float> (columnX[static_cast<size_t> (slot)])), Scaled (5.0f), Scaled (150.0f),
             Scaled (height - 10.0f) };
}

void PresetMain::SetScale (float newScale)
{
    scale = newScale;

    // Only built columns are rescaled; a column built later takes the current scale from
    // BuildColumn.
    for (auto& column : columns)
        if (column != nullptr)
            column->SetScale (scale);

    resized();
}

TableDemoComponent* PresetMain::GetColumn (int columnNumber) const noexcept
{
    // Null both outside 0 to columnCount - 1 and for a column never built or already removed.
    if (columnNumber < 0 || columnNumber >= columnCount)
        return nullptr;

    return columns[static_cast<size_t> (columnNumber)].get();
}

int PresetMain::GetDeepestColumn() const noexcept
{
    for (int column = columnCount - 1; column >= 0; --column)
        if (columns[static_cast<size_t> (column)] != nullptr)
            return column;

    return -1;
}

bool PresetMain::IsSettled() const { return pendingListings.empty() && lister.IsIdle(); }

//==============================================================================
void PresetMain::findPresetObjects (const juce::File& folder, int index) { StartListing (folder, index + 1, {}); }

// A column beyond the last one is refused with a log entry and a notice, and nothing is cancelled.
// For example, findPresetObjects with index 98 asks for column 99, which equals columnCount.
void PresetMain::StartListing (const juce::File& folder, int column, const juce::String& newFolderName)
{
    if (column < 0 || column >= columnCount)
    {
        WriteLog (columnTooDeepLogCode,
                  "Not listed, column " + juce::String (column) + " for \"" + folder.getFullPathName() +
                      "\" is beyond the last",
                  __FILE__, __LINE__, globalSettings->GetProductName());
        state.SetNotice ("This folder lies too deep to be shown.");
        return;
    }

    state.SetCurrentFolder (folder.getFullPathName().toStdString());

    // A new listing of a column replaces the column and everything after it; a new
    // folder's listing only the column itself.
    CancelListings (column, newFolderName.isEmpty() ? columnCount - 1 : column);
    // The ticket links the result to this column; the result comes back later through
    // TakeFinished.
    pendingListings.push_back ({ lister.Start (folder), column, newFolderName });
}

// The range is inclusive. A result that still arrives for a cancelled ticket finds no pending
// entry and is skipped by ApplyFinishedListings.
void PresetMain::CancelListings (int fromColumn, int toColumn)
{
    const auto cancelled = [&] (const PendingListing& pending)
    { return pending.column >= fromColumn && pending.column <= toColumn; };

    for (const auto& pending : pendingListings)
        if (cancelled (pending))
            lister.Cancel (pending.ticket);

    pendingListings.erase (std::remove_if (pendingListings.begin(), pendingListings.end(), cancelled),
                           pendingListings.end());
}

void PresetMain::Arrivals::handleAsyncUpdate()
{
    // Same order as the tick: hiding goes first, so a listing for a column that a click has since
    // hidden is already cancelled.
    page.HideDeeperColumns();
    page.ApplyFinishedListings();
    page.LayoutColumns();

    // exchange clears the flag, so each batch of pictures causes one repaint.
    if (pictures.exchange (false))
        page.repaint();
}

void PresetMain::HideDeeperColumns()
{
    // Before any listing is shown: one asked for before a click that hid its column is
    // dropped, and a new column's own depth never hides the click's.
    if (! state.TakeHideRequest())
        return;

    // A click in column 1 sets depth 1: listings for columns 2 to 98 are cancelled and columns 2
    // onward are destroyed.
    const int depth = state.GetVisibleDepth();
    CancelListings (depth + 1, columnCount - 1);
    RemoveColumnsAfter (depth);
}

void PresetMain::ApplyFinishedListings()
{
    // Each finished listing is matched to its pending entry by ticket; a listing whose entry was
    // cancelled or replaced is skipped.
    for (auto& [ticket, listing] : lister.TakeFinished())
    {
        const auto found =
            std::find_if (pendingListings.begin(), pendingListings.end(),
                          [ticket = ticket] (const PendingListing& pending) { return pending.ticket == ticket; });

        if (found == pendingListings.end())
            continue;

        // Copied before erase, which invalidates found.
        const auto pending = *found;
        pendingListings.erase (found);

        // A column stands only beside the one whose folder it shows.
        if (pending.column > 0 && GetColumn (pending.column - 1) == nullptr)
            continue;

        // A plain listing drops every deeper column. A new folder's listing keeps them, because
        // only the parent column is refreshed.
        if (pending.newFolderName.isEmpty())
            RemoveColumnsAfter (pending.column);

        BuildColumn (pending.column, listing);

        if (pending.newFolderName.isNotEmpty())
            if (const int row = listing->FindRow (pending.newFolderName); row >= 0)
            {
                // Selected without being opened: its label waits for the new name.
                GetColumn (pending.column)->SelectRowQuietly (row);
                // The label of that cell takes the mark on its own timer and opens its editor.
                state.MarkRename (pending.column, row);
            }
    }
}

// Replacing the slot destroys any column already in it. addChildComponent adds it hidden, and
// LayoutColumns decides whether it shows. Each column keeps pointers to state and tools, which the
// page outlives.
void PresetMain::BuildColumn (int columnNumber, std::shared_ptr<const FolderListing> listing)
{
    auto& slot = columns[static_cast<size_t> (columnNumber)];
    slot = std::make_unique<TableDemoComponent> (std::move (listing), columnNumber, scale, &state, tools);
    addChildComponent (*slot);
    ++columnsBuilt;
    LayoutColumns();
}

void PresetMain::RemoveColumnsAfter (int columnNumber)
{
    // A columnNumber of -1 or less clears every column.
    for (int column = std::max (columnNumber + 1, 0); column < columnCount; ++column)
        columns[static_cast<size_t> (column)].reset();
}

void PresetMain::LayoutColumns()
{
    // With the deepest column 4 and shownColumns 3, first is 2: columns 2, 3 and 4 fill slots 0, 1
    // and 2, and columns 0 and 1 are hidden. With the deepest column anywhere from -1 to 2, first
    // is 0.
    const int first = std::max (0, GetDeepestColumn() - (shownColumns - 1));

    for (int column = 0; column < columnCount; ++column)
        if (auto* component = GetColumn (column))
        {
            const bool shown = column >= first;

            if (shown)
                component->setBounds (ColumnBounds (column - first));

            component->setVisible (shown);
        }
}

//==============================================================================
void PresetMain::timerCallback()
{
    HideDeeperColumns();
    ApplyFinishedListings();

    CarryOutRequest();

    // The rebuild lists the current folder into its own column, since column + 1 undoes the - 1.
    // It is carried out on the next tick, because CarryOutRequest has already run this time.
    if (GlobalData::Take (globalData->presetListChanged))
        state.RequestRebuild (state.GetCurrentFolder(), state.GetCurrentColumn() - 1);

    // The parent is listed into column + 1 with the new name, so the new folder's row is selected
    // and marked for renaming when it arrives.
    if (state.TakeNewFolderRequest())
        StartListing (juce::File (state.GetNewFolderParent()), state.GetNewFolderColumn() + 1,
                      state.GetNewFolderName());

    if (juce::String notice; state.TakeNotice (notice))
        noticeLabel.setText (notice, juce::dontSendNotification);

    LayoutColumns();
}

void PresetMain::CarryOutRequest()
{
    if (! state.TakeRequest())
        return;

    const auto path = state.GetRequestPath();
    // Both flags are taken before the path check, so a refused request leaves neither raised.
    const bool rebuild = state.TakeRebuild();

    if (! IsAbsolute (path))
        return;

    if (rebuild)
    {
        // A rebuild lists the path into the request's column + 1.
        findPresetObjects (juce::File (path), state.GetRequestColumn());
        return;
    }

    globalData->RequestPresetImport (path);
    // The name field then shows the loaded file's name, ready to be saved again under it or
    // changed.
    nameEditor.setText (juce::File (path).getFileName(), true);
}

void PresetMain::buttonClicked (juce::Button* button)
{
    if (button == &saveButton)
        Save();
}

void PresetMain::Save()
{
    // The folder is the last one listed, set by StartListing and also by whatever the columns
    // write into the state record.
    const auto folder = state.GetCurrentFolder();
    const auto target =
        tools.fileActions.SaveTarget (IsAbsolute (folder) ? juce::File (folder) : juce::File(), nameEditor.getText());

    // A refusal shows its reason and writes nothing; otherwise the notice is cleared and the save
    // is requested through globalData.
    if (target.Is (PresetActionResult::Outcome::refused))
    {
        noticeLabel.setText ("Not saved. " + target.whyNot, juce::dontSendNotification);
        return;
    }

    noticeLabel.setText ({}, juce::dontSendNotification);
    globalData->RequestPresetSave (target.file.getFullPathName());
}

//==============================================================================
void PresetMain::resized()
{
    // The editor height is a base length that Scaled grows with the scale, so the name field, Save
    // and notice stay a fixed distance above the bottom edge.
    const auto height = static_cast<float> (globalSettings->GetEditorHeight());
    nameEditor.setBounds (Scaled (641.0f), Scaled (height - 45.0f), Scaled (152.0f), Scaled (15.0f));
    saveButton.setBounds (Scaled (641.0f), Scaled (height - 25.0f), Scaled (152.0f), Scaled (15.0f));
    noticeLabel.setBounds (Scaled (641.0f), Scaled (height - 82.0f), Scaled (152.0f), Scaled (34.0f));
    noticeLabel.setFont (juce::Font (11.0f + 11.0f * scale));
    LayoutColumns();
}

void PresetMain::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff07305c));

    // Three panels lie behind the three column slots, whose left edges are at 7, 170 and 340.
    const int panelWidth = Scaled (166.0f), panelHeight = Scaled (284.0f), panelY = Scaled (-4.0f);
    g.setColour (juce::Colour (0x29ffffff));
    g.fillRect (Scaled (-4.0f), panelY, panelWidth, panelHeight);
    g.setColour (juce::Colour (0x16ffffff));
    g.fillRect (Scaled (163.0f), panelY, panelWidth, panelHeight);
    g.setColour (juce::Colour (0x0fffffff));
    g.fillRect (Scaled (330.0f), panelY, panelWidth, panelHeight);

    // The glow's points follow the scale as its rectangle does.
    const auto glowX = [this] (float v) { return v + v * scale - (552.0f + 552.0f * scale) + Scaled (552.0f); };
    // Apart from the truncation in Scaled, the subtracted and added terms cancel, so each point
    // moves with the rectangle's integer left and top edges.
    const auto glowY = [this] (float v) { return v + v * scale - (-4.0f - 4.0f * scale) + Scaled (-4.0f); };
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xec00cdff), glowX (792.0f), glowY (216.0f),
                                             juce::Colour (0x00ffffff), glowX (672.0f), glowY (72.0f), true));
    g.fillRect (Scaled (552.0f), Scaled (-4.0f), Scaled (251.0f), Scaled (282.0f));

    // Nothing is drawn until the pictures are loaded; their arrival triggers a repaint through
    // Arrivals.
    if (const auto background = tools.pictures.GetBackground(); background.isValid())
    {
        g.setColour (juce::Colours::black);
        g.setOpacity (0.5f);
        g.drawImage (background,
                     juce::Rectangle<int> (Scaled (-4.0f), Scaled (-4.0f), Scaled (1280.0f), Scaled (800.0f)).toFloat(),
                     juce::RectanglePlacement::stretchToFit);
        g.setOpacity (1.0f);
    }

    const auto height = static_cast<float> (globalSettings->GetEditorHeight());
    g.setColour (juce::Colours::white);
    // Outlines the name field in floats, so these edges are not truncated as Scaled truncates
    // them.
    g.drawRoundedRectangle (641.0f + 641.0f * scale, (height - 45.0f) + (height - 45.0f) * scale,
                            150.0f + 150.0f * scale, 15.0f + 15.0f * scale, 5.0f, 2.0f);
}
