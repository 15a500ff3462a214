#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <memory>

#include "presets/FolderListing.h"
#include "presets/PresetFileActions.h"

class PresetPageState;
struct PresetPageTools;

// One folder column of the preset page: a table of the folder's entries, a folder icon
// in its narrow first column and the entry's name in its second. Choosing an entry, its
// menus and the menu of the empty area below the rows leave requests in the page's
// state record; the page's timer lists folders and loads presets. The page builds a
// fresh column for every listing and deletes the one it replaces, also while one of its
// menus or questions is open: their answers then do nothing.
class TableDemoComponent : public juce::Component, public juce::TableListBoxModel, public juce::Timer
{
public:
    class EditableTextCustomComponent;

    static constexpr int iconColumnId = 1;
    static constexpr int nameColumnId = 2;

    // Empty-area menu items.
    enum BackgroundItem
    {
        backgroundRename = 1,
        backgroundOpen = 2,
        backgroundPaste = 4,
        backgroundNewFolder = 5
    };

    TableDemoComponent (std::shared_ptr<const FolderListing> listing, int column, float scale, PresetPageState* state,
                        PresetPageTools& tools);
    ~TableDemoComponent() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int row, int columnId, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell (int row, int columnId, bool selected, juce::Component* existing) override;
    void backgroundClicked (const juce::MouseEvent&) override;
    void sortOrderChanged (int, bool) override {}
    int getColumnAutoSizeWidth (int) override { return 1; }
    void selectedRowsChanged (int lastSelectedRow) override;

    void timerCallback() override;

    // A choice of the empty-area menu, for the folder the menu was opened on.
    void backgroundMenuAction (int itemId, const juce::File& menuFolder);

    // Makes an untitled folder in the parent and asks the page to show it ready for renaming.
    void createNewFolder (const juce::File& parent, int column);

    // Gives a row's file or folder a new name on disk and has the column listed again.
    // False, with the label's old name kept, when the name is refused.
    bool renameItem (int row, const juce::String& newName);

    // Copies the copy source into the folder unless that would replace a file (then the
    // result says a question is needed); the folder is then listed into rebuildColumn + 1.
    PresetActionResult PasteCopySource (const juce::File& folder, int rebuildColumn);
    // The answer "Ok" to that question: the copy replaces the file.
    void PasteReplacing (const juce::File& source, const juce::File& folder, int rebuildColumn);

    // Selects and shows a row without asking to open it.
    void SelectRowQuietly (int row);

    void SetScale (float newScale);

    const FolderListing& GetListing() const noexcept { return *listing; }
    const FolderListing::Entry* GetEntry (int row) const noexcept;
    juce::TableListBox& GetTable() noexcept { return table; }
    int GetColumnNumber() const noexcept { return column; }
    PresetPageState& GetState() const noexcept { return *state; }
    PresetPageTools& GetTools() const noexcept { return tools; }

    // Modal callbacks: the answers of the empty-area menu and of its paste question.
    struct backgroundClicked_Callback
    {
        juce::Component::SafePointer<TableDemoComponent> column;
        juce::File menuFolder;
        void operator() (int result) const;
    };

    struct backgroundClicked_Run_Callback
    {
        juce::Component::SafePointer<TableDemoComponent> column;
        juce::File source, folder;
        int rebuildColumn = 0;
        void operator() (int result) const;
    };

private:
    void AfterPaste (const PresetActionResult& result, const juce::File& folder, int rebuildColumn);

    juce::TableListBox table;
    std::atomic<int> backgroundMenuResult { 0 };
    std::atomic<bool> backgroundMenuAnswered { false };
    juce::File backgroundMenuFolder;
    std::shared_ptr<const FolderListing> listing;
    float scale;
    juce::Font font { 14.0f };
    int numRows = 0;
    const int column;
    PresetPageState* state;
    PresetPageTools& tools;
    bool quietSelection = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TableDemoComponent)
};

// The name cell of a row: shows the entry's name and carries the actions on that entry. A
// click opens a folder in the next column or loads a preset; a right click offers the
// folder menu (Rename, Open in file system, Paste) or the file menu (Rename, Open in file
// system, Copy, Delete); a double click, "Rename" or a new folder opens the name for
// editing, where Return or a click elsewhere renames and Escape keeps the old name. A menu
// acts on the entry it was opened on, even when the table has since given the label
// another row.
class TableDemoComponent::EditableTextCustomComponent : public juce::Label, public juce::Timer
{
public:
    enum MenuItem
    {
        itemRename = 1,
        itemOpen = 2,
        itemCopy = 3,
        itemDelete = 4, // in the file menu
        itemPaste = 4   // in the folder menu
    };

    EditableTextCustomComponent (TableDemoComponent& owner, PresetPageState* state, int column, int row);

    // Binds the label to a row of its column (the table reuses labels while it scrolls).
    void setRowAndColumn (int newRow, int newColumnId);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override;
    void inputAttemptWhenModal() override;
    void focusGained (FocusChangeType cause) override;
    void textWasEdited() override;
    void timerCallback() override;

    void fileMenuAction (int itemId, const juce::File& menuFile);
    void folderMenuAction (int itemId, const juce::File& menuFolder);

    int GetRow() const noexcept { return row; }
    juce::File GetPath() const { return path; }
    bool IsFolder() const noexcept { return isFolder; }

    // Modal callbacks: the answers of the folder and file menus and of the folder's paste
    // question. Each keeps the entry its menu was opened on.
    struct mouseDown_isFolder_Callback
    {
        juce::Component::SafePointer<EditableTextCustomComponent> label;
        juce::File menuFolder;
        void operator() (int result) const;
    };

    struct mouseDown_isFolder_Run_Callback
    {
        juce::Component::SafePointer<EditableTextCustomComponent> label;
        juce::File source, folder;
        void operator() (int result) const;
    };

    struct mouseDown_isFile_Callback
    {
        juce::Component::SafePointer<EditableTextCustomComponent> label;
        juce::File menuFile;
        void operator() (int result) const;
    };

private:
    void ShowMenu();
    // Opens the name for editing when the label still shows the entry the menu was for.
    void RenameIfShowing (const juce::File& entry);
    // Opens the name for editing, once the window has the keyboard focus.
    void OpenEditor();

    int column;
    PresetPageState* state;
    std::atomic<int> folderMenuResult { 0 };
    std::atomic<bool> folderMenuAnswered { false };
    std::atomic<int> fileMenuResult { 0 };
    std::atomic<bool> fileMenuAnswered { false };
    juce::File menuEntry;
    int editorWaitTicks = 0;
    juce::File editorEntry;
    bool isFolder = false;
    TableDemoComponent& owner;
    int row = -1;
    int columnId = 0;
    juce::File path;
    juce::String name;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditableTextCustomComponent)
};
