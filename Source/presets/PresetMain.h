#pragma once

#include <JuceHeader.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "presets/FolderListingWorker.h"
#include "presets/PresetPageState.h"
#include "presets/PresetPageTools.h"
#include "presets/TableDemoComponent.h"

class GlobalData;
class GlobalSettings;

// The editor's preset page: the presets folder in columns side by side, a name field and
// "Save". Its columns and their name labels leave requests in the page's state record;
// the page's 40 ms timer carries them out: it has folders listed into columns (on the
// listing worker, so a huge folder never holds up the message thread), hands presets to
// the processor to open, lists the current folder again after a save, and shows a new
// folder ready for renaming. Three columns fit the page; deeper ones slide the view, and a
// click in the leftmost column brings the ones before it back. Message thread.
class PresetMain : public juce::Component, public juce::Timer, public juce::Button::Listener
{
public:
    static constexpr int columnCount = 99;
    static constexpr int shownColumns = 3;

    PresetMain (const GlobalSettings* globalSettings, GlobalData* globalData);
    ~PresetMain() override;

    // The editor sets the scale, then the page's bounds to its whole area.
    void SetScale (float newScale);
    float GetScale() const noexcept { return scale; }

    // Has the folder listed into column index + 1; the column appears on a later tick.
    void findPresetObjects (const juce::File& folder, int index);

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void buttonClicked (juce::Button*) override;

    // The Documents folder's presets tree of the product; an empty File when there is none.
    juce::File GetPresetsRoot() const { return presetsRoot; }
    TableDemoComponent* GetColumn (int columnNumber) const noexcept;
    // The deepest column built, -1 before the first listing has arrived.
    int GetDeepestColumn() const noexcept;
    // No listing is asked for, under way or waiting for the timer.
    bool IsSettled() const;
    // How many column components the page has built so far.
    int GetColumnsBuilt() const noexcept { return columnsBuilt; }
    PresetPageState& GetState() noexcept { return state; }
    PresetPageDialogs& GetDialogs() noexcept { return tools.dialogs; }
    const PresetPictures& GetPictures() const noexcept { return tools.pictures; }
    juce::TextEditor& GetNameEditor() noexcept { return nameEditor; }
    juce::Button& GetSaveButton() noexcept { return saveButton; }
    juce::String GetNotice() const { return noticeLabel.getText(); }

private:
    struct PendingListing
    {
        FolderListingWorker::Ticket ticket = 0;
        int column = 0;
        // Set when the listing shows a new folder, which it selects for renaming.
        juce::String newFolderName;
    };

    int Scaled (float length) const noexcept;
    juce::Rectangle<int> ColumnBounds (int slot) const noexcept;
    juce::File MakePresetsRoot() const;
    void StartListing (const juce::File& folder, int column, const juce::String& newFolderName);
    void CancelListings (int fromColumn, int toColumn);
    void HideDeeperColumns();
    void ApplyFinishedListings();
    void BuildColumn (int columnNumber, std::shared_ptr<const FolderListing> listing);
    void RemoveColumnsAfter (int columnNumber);
    void LayoutColumns();
    void CarryOutRequest();
    void Save();

    // Brings what the page's threads finished (a listing, the pictures) onto the message thread.
    struct Arrivals : juce::AsyncUpdater
    {
        explicit Arrivals (PresetMain& owner) : page (owner) {}
        void handleAsyncUpdate() override;
        PresetMain& page;
        std::atomic<bool> pictures { false };
    };

    PresetPageState state;
    GlobalData* globalData;
    const GlobalSettings* globalSettings;
    // Before the threads that trigger it, so that it outlives them.
    Arrivals arrivals { *this };
    PresetPageTools tools;
    float scale;
    static constexpr std::array<int, shownColumns> columnX { 7, 170, 340 };
    juce::TextEditor nameEditor { "new text editor" };
    juce::TextButton saveButton { "new button" };
    juce::Label noticeLabel;
    juce::File presetsRoot;
    std::array<std::unique_ptr<TableDemoComponent>, columnCount> columns;
    std::vector<PendingListing> pendingListings;
    int columnsBuilt = 0;
    // Last: joined first, before anything else of the page goes. A finished listing is shown
    // at once instead of on the next tick.
    FolderListingWorker lister { [this] { arrivals.triggerAsyncUpdate(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetMain)
};
