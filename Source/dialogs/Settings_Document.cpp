/*
 * Builds the preferences window around a tab control whose pages it owns itself. It does not let
 * the window own the tab control (content is set as non-owned). Because resized is empty, the base
 * window never stretches the tabs, so they keep their fixed place. The destructor detaches the
 * tabs from the window and removes the pages before the members holding them are destroyed.
 */
#include "dialogs/Settings_Document.h"

#include "core/GlobalData.h"
#include "dialogs/Settings_Pages.h"

namespace
{
const juce::Colour tabColour (0xff5c5c5c);
} // namespace

Settings_Document::Settings_Document (const juce::String& title, juce::Colour background, int, GlobalData* data)
    : InstanceWindow (title, background, juce::DocumentWindow::allButtons, true), globalData (data)
{
    devicePage = std::make_unique<Settings_Device> (globalData);
    pluginPage = std::make_unique<Settings_Plugin> (globalData);
    balancePage = std::make_unique<Settings_Balance> (globalData);

    tabs.setTabBarDepth (30);
    // The last argument false leaves deletion of the pages to their unique_ptrs, not to the tabs.
    tabs.addTab ("Device", tabColour, devicePage.get(), false);
    tabs.addTab ("Plugin", tabColour, pluginPage.get(), false);
    tabs.addTab ("Balance", tabColour, balancePage.get(), false);
    tabs.setCurrentTabIndex (0);

    tabs.setBounds (10, 10, 400, 220);
    // The second argument false keeps the window from resizing itself to the tabs. With resized
    // empty, the tabs keep their bounds of 10,10 and 400 by 220.
    setContentNonOwned (&tabs, false);
}

Settings_Document::~Settings_Document()
{
    // The window lets go of the tabs while they still exist, before the tab member is destroyed.
    clearContentComponent();
    // The pages are removed from the tabs here, while both still exist, and before the unique_ptrs
    // delete the pages.
    tabs.clearTabs();
}

void Settings_Document::paint (juce::Graphics& g)
{
    // The window's background is painted with a grey one-pixel border and its class name centred
    // on it.
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.setColour (juce::Colour (0xff808080));
    g.drawRect (getLocalBounds(), 1);
    g.setColour (juce::Colours::white);
    g.setFont (14.0f);
    g.drawText ("Settings_Document", getLocalBounds(), juce::Justification::centred, true);
}
