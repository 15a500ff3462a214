#pragma once

#include <JuceHeader.h>

#include <functional>
#include <memory>

#include "dialogs/MenuChoices.h"

class GlobalData;
class GlobalSettings;
class InstanceWindows;
class ManualUpdateCheck;

// The editor's right-click menu. The editor registers it as a mouse listener of itself
// and of every child, and deletes it before anything else it owns. The menu is shown
// asynchronously; its answer is kept and carried out by this handler's 20 ms timer, and
// an answer that comes after the handler has gone does nothing.
//
// The windows it opens belong to the instance (InstanceWindows), not to the editor: they
// stay open when the editor closes and close when the instance ends.
class MousePopUpMenue : public juce::MouseListener, private juce::Timer
{
public:
    MousePopUpMenue (GlobalData* globalData, const GlobalSettings* globalSettings, InstanceWindows* windows);
    ~MousePopUpMenue() override;

    void mouseDown (const juce::MouseEvent& event) override;

    // Replaces what "Search for update" does; tests use it. Without it the menu runs its
    // own manual check.
    std::function<void()> onSearchForUpdate;

    // The menu for the state now; what a right click shows.
    juce::PopupMenu BuildMenu();

    // The answer of a menu, as the framework gives it; carried out by the timer.
    void TakeResult (int itemId);
    bool IsResultPending() const noexcept { return resultReady; }

    // The result functor: keeps the menu's answer while its handler is there.
    struct PopupMenuResult
    {
        juce::WeakReference<MousePopUpMenue> handler;
        void operator() (int result) const;
    };

private:
    void timerCallback() override;
    void CarryOut (int itemId);

    void ShowIpAddress();
    void OpenDeviceWebPage();
    void ChangeDevice (int position);
    void SearchForUpdate();
    void ShowPreferences();
    void ShowAbout();

    bool resultReady = false;
    int resultId = MenuChoices::dismissed;
    GlobalData* globalData;
    const GlobalSettings* globalSettings;
    InstanceWindows* windows;
    MenuChoices::ListedAddresses menuDeviceIps;
    // Made at the first "Search for update"; its answer is dropped if the menu goes first.
    std::unique_ptr<ManualUpdateCheck> updateCheck;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MousePopUpMenue)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MousePopUpMenue)
};
