#include "presets/PresetPageState.h"
#include "presets/PresetPageTools.h"
#include "presets/TableDemoComponent.h"

namespace
{
constexpr int labelPeriodMs = 40;
// How long an editor asked for by a menu waits for the window to have the keyboard focus.
constexpr int focusWaitTicks = 25;

using NameLabel = TableDemoComponent::EditableTextCustomComponent;
} // namespace

NameLabel::EditableTextCustomComponent (TableDemoComponent& ownerColumn, PresetPageState* pageState, int columnNumber,
                                        int firstRow)
    : column (columnNumber), state (pageState), owner (ownerColumn), row (firstRow)
{
    // A single click is taken by mouseUp doing nothing: the name opens for editing on a
    // double click, and leaving it any other way than by Return or a click keeps the old name.
    setEditable (true, true, true);
    startTimer (labelPeriodMs);
}

void NameLabel::setRowAndColumn (int newRow, int newColumnId)
{
    row = newRow;
    columnId = newColumnId;

    // A reused label follows its new row entirely, its folder mark included.
    if (const auto* entry = owner.GetEntry (row))
    {
        name = entry->name;
        path = juce::File (entry->path);
        isFolder = entry->isFolder;
    }
    else
    {
        name = {};
        path = juce::File();
        isFolder = false;
    }

    setText (name, juce::dontSendNotification);
}

void NameLabel::mouseDown (const juce::MouseEvent& event)
{
    owner.GetTable().selectRowsBasedOnModifierKeys (row, event.mods, false);

    if (column < state->GetVisibleDepth())
        state->SetVisibleDepth (column);

    if (isFolder)
    {
        state->SetCurrentFolder (path.getFullPathName().toStdString());
        state->SetCurrentColumn (column + 1);
    }
    else
    {
        state->SetCurrentFolder (path.getParentDirectory().getFullPathName().toStdString());
        state->SetCurrentColumn (column);
    }

    if (event.mods.isRightButtonDown())
        ShowMenu();
    else if (isFolder)
        state->RequestRebuild (path.getFullPathName().toStdString(), column);
    else
        state->RequestLoad (path.getFullPathName().toStdString());
}

void NameLabel::ShowMenu()
{
    juce::PopupMenu menu;
    menu.addItem (itemRename, "Rename");
    menu.addItem (itemOpen, "Open in file system");

    if (isFolder)
    {
        menu.addItem (itemPaste, "Paste", state->HasCopySource());
        owner.GetTools().dialogs.ShowMenu (menu, mouseDown_isFolder_Callback { this, path });
    }
    else
    {
        menu.addItem (itemCopy, "Copy");
        menu.addItem (itemDelete, "Delete");
        owner.GetTools().dialogs.ShowMenu (menu, mouseDown_isFile_Callback { this, path });
    }
}

void NameLabel::mouseDown_isFolder_Callback::operator() (int result) const
{
    if (label == nullptr)
        return;

    label->folderMenuResult = result;
    label->menuEntry = menuFolder;
    label->folderMenuAnswered = true;
}

void NameLabel::mouseDown_isFile_Callback::operator() (int result) const
{
    if (label == nullptr)
        return;

    label->fileMenuResult = result;
    label->menuEntry = menuFile;
    label->fileMenuAnswered = true;
}

void NameLabel::timerCallback()
{
    // A waiting editor is for the entry it was asked for, not for a row the label shows since.
    if (editorWaitTicks > 0)
    {
        if (path == editorEntry)
            OpenEditor();
        else
            editorWaitTicks = 0;
    }

    if (state->TakeRename (column, row))
        OpenEditor();

    if (folderMenuAnswered.exchange (false))
        folderMenuAction (folderMenuResult.load(), menuEntry);

    if (fileMenuAnswered.exchange (false))
        fileMenuAction (fileMenuResult.load(), menuEntry);
}

void NameLabel::RenameIfShowing (const juce::File& entry)
{
    if (path == entry)
        OpenEditor();
}

void NameLabel::OpenEditor()
{
    // The page keeps running while another page of the editor is shown, and a new
    // folder's listing or a wait for the focus may end then. An editor opened out of sight
    // could take no focus, yet would hold the window modal and take the next click
    // anywhere as the end of the name: the name is left as it is instead.
    auto* peer = getPeer();

    if (peer == nullptr || ! isShowing())
    {
        editorWaitTicks = 0;
        return;
    }

    // A pop-up menu takes the keyboard focus from the window while it is open. When the
    // window gets it back it gives it to what had it before, which would close an editor
    // opened in the meantime and lose the name being typed: the editor waits until the
    // window has the focus again (asking for it once), or a while at most.
    const bool windowFocused = peer->isFocused() && juce::Component::getCurrentlyFocusedComponent() != nullptr;

    if (windowFocused || editorWaitTicks >= focusWaitTicks)
    {
        editorWaitTicks = 0;
        showEditor();
        return;
    }

    if (editorWaitTicks++ == 0)
    {
        editorEntry = path;
        peer->grabFocus();
    }
}

void NameLabel::fileMenuAction (int itemId, const juce::File& menuFile)
{
    switch (itemId)
    {
        case itemRename:
            RenameIfShowing (menuFile);
            break;

        case itemOpen:
            owner.GetTools().dialogs.Reveal (menuFile);
            break;

        case itemCopy:
            state->SetCopySource (menuFile.getFullPathName().toStdString());
            break;

        case itemDelete:
        {
            const auto result = owner.GetTools().fileActions.Delete (menuFile);
            state->SetNotice (result.Is (PresetActionResult::Outcome::refused) ? "Not deleted. " + result.whyNot
                                                                               : juce::String());
            // Listed again either way: the column shows what is on disk.
            state->RequestRebuild (menuFile.getParentDirectory().getFullPathName().toStdString(), column - 1);
            break;
        }

        default:
            break;
    }
}

void NameLabel::folderMenuAction (int itemId, const juce::File& menuFolder)
{
    switch (itemId)
    {
        case itemRename:
            RenameIfShowing (menuFolder);
            break;

        case itemOpen:
            owner.GetTools().dialogs.Reveal (menuFolder);
            break;

        case itemPaste:
            if (const auto result = owner.PasteCopySource (menuFolder, column);
                result.Is (PresetActionResult::Outcome::needsQuestion))
                owner.GetTools().dialogs.Ask (
                    { "Preset already exists", "This preset already exists. Do you want to replace it?", "Ok",
                      "Cancel" },
                    mouseDown_isFolder_Run_Callback { this, juce::File (state->GetCopySource()), menuFolder });
            break;

        default:
            break;
    }
}

void NameLabel::mouseDown_isFolder_Run_Callback::operator() (int result) const
{
    if (result == 1 && label != nullptr)
        label->owner.PasteReplacing (source, folder, label->column);
}

void NameLabel::inputAttemptWhenModal()
{
    // A click outside the name being edited keeps the new name.
    if (auto* openEditor = getCurrentTextEditor())
        textEditorReturnKeyPressed (*openEditor);
}

void NameLabel::focusGained (FocusChangeType cause)
{
    // The window hands the keyboard back to the label when it regains the focus (under a
    // window manager, right after the click that opened the name): the name being edited
    // keeps it.
    if (auto* openEditor = getCurrentTextEditor())
        openEditor->grabKeyboardFocus();
    else
        juce::Label::focusGained (cause);
}

void NameLabel::textWasEdited()
{
    if (! owner.renameItem (row, getText()))
        setText (name, juce::dontSendNotification);
}

void NameLabel::paint (juce::Graphics& g)
{
    if (dynamic_cast<juce::LookAndFeel_V4*> (&getLookAndFeel()) == nullptr)
        setColour (juce::Label::textColourId, juce::Colours::black);

    getLookAndFeel().drawLabel (g, *this);
}
