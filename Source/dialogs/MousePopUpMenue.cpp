/*
 * Turns a right click in the editor into the instance's menu and carries out the choice. BuildMenu
 * takes a snapshot of the scan's device list that later choices read. The answer of the
 * asynchronous menu is only stored by TakeResult, reached through a weak reference, and
 * timerCallback runs it on a later tick. Windows that a choice opens are handed to the instance's
 * window list, which owns them from then on.
 */
#include "dialogs/MousePopUpMenue.h"

#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
#include "core/WriteLog.h"
#include "dialogs/AboutUs.h"
#include "dialogs/InstanceWindows.h"
#include "dialogs/ManualUpdateCheck.h"
#include "dialogs/Settings_Document.h"
#include "platform/WebPages.h"

namespace
{
// The timer runs for as long as the handler exists, so a stored answer waits at most about this
// long before it is carried out.
constexpr int resultPollMs = 20;
const juce::Colour windowBackground (0xffffffff);
} // namespace

MousePopUpMenue::MousePopUpMenue (GlobalData* data, const GlobalSettings* settings, InstanceWindows* instanceWindows)
    : globalData (data), globalSettings (settings), windows (instanceWindows)
{
    startTimer (resultPollMs);
}

MousePopUpMenue::~MousePopUpMenue() { stopTimer(); }

void MousePopUpMenue::mouseDown (const juce::MouseEvent&)
{
    // The preset page has menus of its own.
    if (! juce::ModifierKeys::currentModifiers.isRightButtonDown() || globalData->editorPage.load() == 30)
        return;

    BuildMenu().showMenuAsync (juce::PopupMenu::Options(),
                               juce::ModalCallbackFunction::create (PopupMenuResult { this }));
}

juce::PopupMenu MousePopUpMenue::BuildMenu()
{
    // The snapshot is kept so that a device choice uses the address this menu showed, even if the
    // scan's list changes while the menu is open.
    menuDeviceIps = MenuChoices::ListAddresses (*globalData);

    juce::PopupMenu devices;
    for (const auto& item : MenuChoices::DeviceItems (menuDeviceIps, globalData->GetDeviceIp()))
        devices.addItem (item.id, item.address);

    const juce::String product (globalSettings->GetProductName());
    juce::PopupMenu menu;
    menu.addItem (MenuChoices::showIpAddress, "Show IP Adress");
    menu.addItem (MenuChoices::openInBrowser, "Open " + product + " in browser");
    menu.addSubMenu ("Change " + product, devices);
    menu.addSeparator();
    menu.addItem (MenuChoices::searchForUpdate, "Search for update");
    menu.addSeparator();
    menu.addItem (MenuChoices::preferences, "Preferences");
    menu.addSeparator();
    menu.addItem (MenuChoices::about, "About");
    return menu;
}

void MousePopUpMenue::PopupMenuResult::operator() (int result) const
{
    if (auto* menu = handler.get())
        menu->TakeResult (result);
}

void MousePopUpMenue::TakeResult (int itemId)
{
    // Only one answer is kept, so a second answer before the next tick replaces the first.
    resultId = itemId;
    resultReady = true;
}

void MousePopUpMenue::timerCallback()
{
    if (! resultReady)
        return;

    // The flag is cleared before carrying out, so an answer that arrives during CarryOut waits for
    // the next tick instead of being lost.
    resultReady = false;
    CarryOut (resultId);
}

void MousePopUpMenue::CarryOut (int itemId)
{
    switch (itemId)
    {
        case MenuChoices::showIpAddress:
            ShowIpAddress();
            break;
        case MenuChoices::openInBrowser:
            OpenDeviceWebPage();
            break;
        case MenuChoices::searchForUpdate:
            SearchForUpdate();
            break;
        case MenuChoices::preferences:
            ShowPreferences();
            break;
        case MenuChoices::about:
            ShowAbout();
            break;
        default:
            // A dismissed menu gives 0, and any id outside 31 to 40 gives nullopt; both do
            // nothing. Id 34, for example, becomes list position 4.
            if (const auto position = MenuChoices::DevicePosition (itemId))
                ChangeDevice (*position);
            break;
    }
}

void MousePopUpMenue::ShowIpAddress()
{
    // A window of the instance rather than the framework's free message box: it closes
    // with the instance like the others.
    auto alert = std::make_unique<juce::AlertWindow> ("IP address", juce::String (globalData->GetDeviceIp()),
                                                      juce::MessageBoxIconType::NoIcon);
    alert->addButton (juce::translate ("OK"), 1, juce::KeyPress (juce::KeyPress::returnKey));

    auto& shown = windows->Adopt (std::move (alert));
    // Adopt returns the component it was given, so this cast is back to the alert made above.
    auto& window = static_cast<juce::AlertWindow&> (shown);
    // The list owns the alert, so enterModalState is told not to delete it on dismissal; the
    // callback closes it through the list instead.
    window.enterModalState (
        true, juce::ModalCallbackFunction::create ([close = windows->CloserFor (window)] (int) { close(); }), false);
}

void MousePopUpMenue::OpenDeviceWebPage()
{
    // Only an address of our own making: the device's address may have come from the network.
    if (const auto page = MenuChoices::DeviceWebPage (globalData->GetDeviceIp()))
        WebPages::Open (*page);
}

void MousePopUpMenue::ChangeDevice (int position)
{
    // The address is read from the menu's snapshot, and an empty entry there makes the choice do
    // nothing.
    const auto address = menuDeviceIps[static_cast<size_t> (position)];
    if (address.empty())
        return;

    globalData->SetIP (address);
    WriteLog (position + 20, juce::String (address), __FILE__, __LINE__, globalSettings->GetProductName());

    // For the master instance, the chosen address is also stored as instance 1's address.
    if (globalData->isMaster.load())
        globalData->SetInstanceIp (1, address);

    // The refresh flag is raised last, once the new address is already stored.
    globalData->deviceInfoRefreshRequest = true;
}

void MousePopUpMenue::SearchForUpdate()
{
    if (onSearchForUpdate)
    {
        onSearchForUpdate();
        return;
    }

    // The request runs beside the message thread; a second choice while one runs does nothing.
    if (updateCheck == nullptr)
        updateCheck = std::make_unique<ManualUpdateCheck> (globalData, globalSettings);
    updateCheck->Start();
}

namespace
{
// Both windows open at the mouse, at a fixed size, always on top of the host.
void PlaceAndShow (InstanceWindow& window, int width, int height)
{
    const auto mouse = juce::Desktop::getMousePosition();
    // The window's top-left corner is placed at the mouse.
    window.setBounds (mouse.x, mouse.y, width, height);
    window.setResizable (false, false);
    window.setUsingNativeTitleBar (true);
    window.setVisible (true);
    window.setAlwaysOnTop (true);
}
} // namespace

void MousePopUpMenue::ShowPreferences()
{
    auto preferences =
        std::make_unique<Settings_Document> (globalSettings->GetProductName() + " Preferences", windowBackground,
                                             juce::DocumentWindow::allButtons, globalData);
    // This reference stays valid after the pointer moves into the list, because the object itself
    // does not move.
    auto& window = *preferences;
    window.onClose = windows->CloserFor (window);
    windows->Adopt (std::move (preferences));
    // A size of 420 by 240 holds the tabs that Settings_Document places at 10,10 with a size of
    // 400 by 220.
    PlaceAndShow (window, 420, 240);
}

void MousePopUpMenue::ShowAbout()
{
    auto about = std::make_unique<AboutUs> ("About", windowBackground, juce::String (globalData->GetSerial()),
                                            juce::String (globalSettings->GetVersionTag()));
    auto& window = *about;
    window.onClose = windows->CloserFor (window);
    windows->Adopt (std::move (about));
    PlaceAndShow (window, 300, 300);
    // Unlike preferences, the about window is also brought to the front and asked to take focus.
    window.toFront (true);
}
