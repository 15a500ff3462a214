// The right-click menu without a mouse: its items from the shared state, the answer
// carried out by its timer, and the windows it opens belonging to the instance.

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MessagePump.h"
#include "PresetTestSupport.h"
#include "TempFolders.h"
#include "WidgetTestSupport.h"
#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
#include "dialogs/AboutUs.h"
#include "dialogs/InstanceWindows.h"
#include "dialogs/MenuChoices.h"
#include "dialogs/MousePopUpMenue.h"
#include "dialogs/Settings_Document.h"
#include "platform/WebPages.h"

namespace
{
using MessagePump::PumpMessagesUntil;

// Tests that show windows or popup menus skip unless DISPLAY is set and not empty and the desktop
// reports a primary display.
bool HasDisplay()
{
    const char* display = std::getenv ("DISPLAY");
    // The short-circuit means the desktop is only asked for displays once DISPLAY is known to be
    // set.
    return display != nullptr && *display != '\0' &&
           juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

TEST (MenuChoicesAddress, OnlyFourDottedNumbersUpTo255MakeAWebPage)
{
    // Only four dot-separated decimal parts, each from 0 to 255, are accepted: empty parts, extra
    // dots, ports, paths, whitespace, a trailing newline and a four-digit part are all refused.
    const struct
    {
        const char* address;
        bool dotted;
    } cases[] = {
        { "192.168.1.20", true },   { "0.0.0.0", true },     { "255.255.255.255", true },
        { "127.0.4.5", true },      { "", false },           { "192.168.1", false },
        { "192.168.1.20.", false }, { ".168.1.20", false },  { "192..1.20", false },
        { "256.1.1.1", false },     { "1.2.3.4444", false }, { "1.2.3.4/x", false },
        { "1.2.3.4:80", false },    { "1.2.3.4 ", false },   { "host.invalid", false },
        { "1.2.3.4@evil", false },  { "1.2.3.4\n", false },  { "0001.2.3.4", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        EXPECT_EQ (MenuChoices::IsDottedAddress (c.address), c.dotted);
        const auto page = MenuChoices::DeviceWebPage (c.address);
        EXPECT_EQ (page.has_value(), c.dotted);
        if (page)
        {
            EXPECT_EQ (*page, "http://" + juce::String (c.address));
            EXPECT_TRUE (WebPages::IsSafeAddress (*page));
        }
    }
}

// Shared device-list fixture: List writes addresses into device list entries from 1 up and sets
// discoveredCount to the list size.
class MenuChoicesDevices : public TempFoldersTest
{
protected:
    void List (const std::vector<std::string>& addresses)
    {
        for (size_t i = 0; i < addresses.size(); ++i)
            data.SetDeviceListIp (static_cast<int> (i) + 1, addresses[i]);
        data.discoveredCount = static_cast<int> (addresses.size());
    }

    static std::vector<int> Ids (const std::vector<MenuChoices::DeviceItem>& items)
    {
        std::vector<int> ids;
        for (const auto& item : items)
            ids.push_back (item.id);
        return ids;
    }

    GlobalSettings settings;
    GlobalData data { settings };
};

TEST_F (MenuChoicesDevices, SubmenuOffersTheListedDevicesButTheConnectedOne)
{
    // Ids start at 31 for list position 1 and stay tied to position after the connected device is
    // dropped. For example, when the first device is connected, positions 2 and 3 keep ids 32 and
    // 33. At most ten ids, 31 to 40, are given, and only the first discoveredCount entries are
    // read.
    const struct
    {
        const char* label;
        std::vector<std::string> list;
        int count; // discoveredCount, may say less than the list holds
        std::string connected;
        std::vector<int> ids;
    } cases[] = {
        { "no list", {}, 0, "10.0.0.1", {} },
        { "only the connected one", { "10.0.0.1" }, 1, "10.0.0.1", {} },
        { "connected first: ids follow the list", { "10.0.0.1", "10.0.0.2", "10.0.0.3" }, 3, "10.0.0.1", { 32, 33 } },
        { "connected in the middle", { "10.0.0.1", "10.0.0.2", "10.0.0.3" }, 3, "10.0.0.2", { 31, 33 } },
        { "count below the list", { "10.0.0.1", "10.0.0.2", "10.0.0.3" }, 2, "", { 31, 32 } },
        { "twelve devices: ten at most",
          { "10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5", "10.0.0.6", "10.0.0.7", "10.0.0.8", "10.0.0.9",
            "10.0.0.10", "10.0.0.11", "10.0.0.12" },
          12,
          "",
          { 31, 32, 33, 34, 35, 36, 37, 38, 39, 40 } },
        { "the connected address compared as text", { "10.0.0.1" }, 1, "10.0.0.01", { 31 } },
        { "an empty entry is left out", { "", "10.0.0.2" }, 2, "10.0.0.9", { 32 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // A new GlobalData per case, so entries left by a longer earlier list cannot show through.
        GlobalData fresh { settings };
        for (size_t i = 0; i < c.list.size(); ++i)
            fresh.SetDeviceListIp (static_cast<int> (i) + 1, c.list[i]);
        fresh.discoveredCount = c.count;

        const auto listed = MenuChoices::ListAddresses (fresh);
        const auto items = MenuChoices::DeviceItems (listed, c.connected);
        EXPECT_EQ (Ids (items), c.ids);

        // DevicePosition gives the 1-based list position of an id, and listed is indexed by it, so
        // listed[1] holds the device for id 31.
        for (const auto& item : items)
            EXPECT_EQ (item.address, listed[static_cast<size_t> (*MenuChoices::DevicePosition (item.id))]);
    }
}

TEST (MenuChoicesIds, OnlyIds31To40AreDeviceChanges)
{
    // Ids 31 to 40 map to positions 1 to 10; the other item ids (8, 9, 12, 13, 20) and values
    // outside the range give no position.
    EXPECT_EQ (MenuChoices::DevicePosition (31), 1);
    EXPECT_EQ (MenuChoices::DevicePosition (40), 10);
    for (const int other : { 0, 8, 9, 12, 13, 20, 30, 41, -31 })
        EXPECT_FALSE (MenuChoices::DevicePosition (other).has_value()) << other;
}

//==============================================================================
// The handler with a real record; its answers are given as the framework gives them and
// carried out by its own timer.
class MousePopUpMenueTest : public MenuChoicesDevices
{
protected:
    // Pages chosen from the menu are recorded in opened instead of being opened. The instance acts
    // as master, so a device choice also updates instance 1's record.
    void SetUp() override
    {
        WebPages::SetOpenerForTests ([this] (const juce::String& address) { opened.add (address); });
        data.isMaster = true;
    }

    // The handler goes first, then the windows it opened; the page opener is reset to nullptr so
    // later tests do not record into this fixture's list.
    void TearDown() override
    {
        menu.reset();
        windows.CloseAll();
        WebPages::SetOpenerForTests (nullptr);
        MenuChoicesDevices::TearDown();
    }

    // Answers the menu and waits for the handler's timer to carry the answer out.
    void Choose (int id)
    {
        // Calls the handler's result callback with id, as the framework would when the menu
        // closes. The handler carries the answer out on its timer, so messages are pumped until no
        // result is pending.
        MousePopUpMenue::PopupMenuResult { menu.get() }(id);
        ASSERT_TRUE (PumpMessagesUntil ([this] { return ! menu->IsResultPending(); }, 60000));
    }

    struct Item
    {
        int id;
        juce::String text;
        bool separator, enabled, ticked, hasSubMenu;
    };

    // Reads only the top level of a menu; a submenu is noted by hasSubMenu and not descended into.
    static std::vector<Item> Items (const juce::PopupMenu& m)
    {
        std::vector<Item> items;
        for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
        {
            const auto& i = it.getItem();
            items.push_back ({ i.itemID, i.text, i.isSeparator, i.isEnabled, i.isTicked, i.subMenu != nullptr });
        }
        return items;
    }

    InstanceWindows windows;
    // Declared after windows and after data in the base class, so the handler gets pointers to
    // members that are already built.
    std::unique_ptr<MousePopUpMenue> menu = std::make_unique<MousePopUpMenue> (&data, &settings, &windows);
    juce::StringArray opened;
};

TEST_F (MousePopUpMenueTest, MenuHoldsItsItemsInOrderAndTheDevicesOfTheScan)
{
    List ({ "10.0.0.1", "10.0.0.2" });
    data.SetIP ("10.0.0.1");

    const auto items = Items (menu->BuildMenu());
    // Six items and three separators, in the order listed below.
    ASSERT_EQ (items.size(), 9u);

    const struct
    {
        int id;
        const char* text;
        bool separator, hasSubMenu;
    } wanted[] = {
        { 8, "Show IP Adress", false, false },
        { 9, "Open Quellmarindovastrel in browser", false, false },
        { 0, "Change Quellmarindovastrel", false, true },
        { 0, "", true, false },
        { 12, "Search for update", false, false },
        { 0, "", true, false },
        { 13, "Preferences", false, false },
        { 0, "", true, false },
        { 20, "About", false, false },
    };
    for (size_t i = 0; i < items.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (items[i].id, wanted[i].id);
        EXPECT_EQ (items[i].text, wanted[i].text);
        EXPECT_EQ (items[i].separator, wanted[i].separator);
        EXPECT_EQ (items[i].hasSubMenu, wanted[i].hasSubMenu);
        EXPECT_FALSE (items[i].ticked);
        // Separators are not checked for the enabled flag.
        if (! items[i].separator)
            EXPECT_TRUE (items[i].enabled);
    }

    const auto built = menu->BuildMenu();
    juce::PopupMenu::MenuItemIterator it (built);
    it.next();
    it.next();
    it.next();
    const auto devices = Items (*it.getItem().subMenu);
    ASSERT_EQ (devices.size(), 1u);
    EXPECT_EQ (devices[0].id, 32);
    EXPECT_EQ (devices[0].text, "10.0.0.2");
}

TEST_F (MousePopUpMenueTest, OnlyARightPressOutsideThePresetPageOpensTheMenu)
{
    if (! HasDisplay())
        GTEST_SKIP() << "needs a display (the suite runs under xvfb-run)";
    PresetTestSupport::IgnoreXErrors();

    juce::Component pressed;
    const struct
    {
        const char* label;
        juce::ModifierKeys buttons;
        int page;
        bool opens;
    } cases[] = {
        { "right press on the front panel", juce::ModifierKeys::rightButtonModifier, 4, true },
        { "left press on the front panel", juce::ModifierKeys::leftButtonModifier, 4, false },
        { "right press on the preset page", juce::ModifierKeys::rightButtonModifier, 30, false },
        { "right press while connecting", juce::ModifierKeys::rightButtonModifier, 1, true },
    };

    // dismissAllActiveMenus returns true only if a menu was showing, which tells whether the press
    // opened it. Page 30 is the preset page, where a right press opens nothing.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        data.editorPage = c.page;
        // The global modifier state is set to match the event for each press and cleared after the
        // loop.
        juce::ModifierKeys::currentModifiers = c.buttons;
        menu->mouseDown (WidgetTestSupport::MouseEventFor (pressed, c.buttons));
        EXPECT_EQ (juce::PopupMenu::dismissAllActiveMenus(), c.opens);
        ASSERT_TRUE (PresetTestSupport::PumpPostedMessages());
    }
    juce::ModifierKeys::currentModifiers = {};
    // Menus dismissed above still hand their answers to the timer; once none is pending, no window
    // may have opened.
    ASSERT_TRUE (PumpMessagesUntil ([this] { return ! menu->IsResultPending(); }, 60000));
    EXPECT_EQ (windows.Count(), 0) << "a dismissed menu does nothing";
}

TEST_F (MousePopUpMenueTest, DeviceWebPageOpensOnlyForADottedAddress)
{
    const struct
    {
        const char* device;
        const char* page; // nullptr: nothing opened
    } cases[] = {
        { "192.168.1.20", "http://192.168.1.20" },
        { "", nullptr },
        { "192.168.1.20/`id`", nullptr },
        { "evil.invalid", nullptr },
    };

    // opened is cleared for each case, so each case sees only what its own choice opened; only a
    // dotted address reaches the opener.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.device);
        opened.clear();
        data.SetIP (c.device);
        ASSERT_NO_FATAL_FAILURE (Choose (MenuChoices::openInBrowser));
        if (c.page != nullptr)
            EXPECT_EQ (opened, juce::StringArray (c.page));
        else
            EXPECT_TRUE (opened.isEmpty()) << opened.joinIntoString (" ");
    }
}

TEST_F (MousePopUpMenueTest, ChosenDeviceBecomesThisInstancesTarget)
{
    List ({ "10.0.0.1", "10.0.0.2", "10.0.0.3" });
    data.SetIP ("10.0.0.1");
    // Building the menu keeps the device list it shows; id 33 then means position 3, which is
    // 10.0.0.3.
    menu->BuildMenu();

    ASSERT_NO_FATAL_FAILURE (Choose (33));
    EXPECT_EQ (data.GetDeviceIp(), "10.0.0.3");
    EXPECT_EQ (data.GetInstanceIp (1), "10.0.0.3") << "the master's record follows";
    // Changing the target raises a device info refresh request.
    EXPECT_TRUE (GlobalData::Take (data.deviceInfoRefreshRequest));
    EXPECT_EQ (data.GetDisplayText (3), "3 ");

    // A slave changes its own target only.
    data.isMaster = false;
    ASSERT_NO_FATAL_FAILURE (Choose (32));
    EXPECT_EQ (data.GetDeviceIp(), "10.0.0.2");
    EXPECT_EQ (data.GetInstanceIp (1), "10.0.0.3");

    // The list as shown when the menu opened, not as the scan has it since.
    data.SetDeviceListIp (2, "10.9.9.9");
    ASSERT_NO_FATAL_FAILURE (Choose (32));
    EXPECT_EQ (data.GetDeviceIp(), "10.0.0.2");
}

TEST_F (MousePopUpMenueTest, DismissedOrUnknownAnswersDoNothing)
{
    data.SetIP ("10.0.0.1");
    int updates = 0;
    menu->onSearchForUpdate = [&updates] { ++updates; };

    // 0 is a dismissal, and 30, 41, 99 and -1 are no menu item. 31 fails because BuildMenu was
    // never called here, so there is no shown list for it to index.
    for (const int id : { 0, 30, 41, 99, -1, 31 }) // 31: no list was shown
    {
        SCOPED_TRACE (id);
        ASSERT_NO_FATAL_FAILURE (Choose (id));
    }
    EXPECT_EQ (data.GetDeviceIp(), "10.0.0.1");
    EXPECT_FALSE (data.deviceInfoRefreshRequest.load());
    EXPECT_TRUE (opened.isEmpty());
    EXPECT_EQ (windows.Count(), 0);
    EXPECT_EQ (updates, 0);

    ASSERT_NO_FATAL_FAILURE (Choose (MenuChoices::searchForUpdate));
    EXPECT_EQ (updates, 1) << "the update check's hook runs once per choice";
}

TEST_F (MousePopUpMenueTest, AnswerAfterTheHandlerHasGoneDoesNothing)
{
    // The callback is made while the handler exists and is called after it is destroyed; nothing
    // may open.
    const MousePopUpMenue::PopupMenuResult late { menu.get() };
    menu.reset();
    late (MenuChoices::preferences);
    ASSERT_TRUE (PresetTestSupport::PumpPostedMessages());
    EXPECT_EQ (windows.Count(), 0);
}

TEST_F (MousePopUpMenueTest, WindowsBelongToTheInstanceAndCloseWithIt)
{
    if (! HasDisplay())
        GTEST_SKIP() << "needs a display (the suite runs under xvfb-run)";
    PresetTestSupport::IgnoreXErrors();

    data.SetIP ("10.0.0.7");
    data.SetSerial ("QM00012345");

    // Each of these three choices hands a window to windows, which is why the count reaches 3.
    ASSERT_NO_FATAL_FAILURE (Choose (MenuChoices::preferences));
    ASSERT_NO_FATAL_FAILURE (Choose (MenuChoices::about));
    ASSERT_NO_FATAL_FAILURE (Choose (MenuChoices::showIpAddress));
    ASSERT_EQ (windows.Count(), 3);

    juce::Component::SafePointer<Settings_Document> preferences;
    juce::Component::SafePointer<AboutUs> about;
    juce::Component::SafePointer<juce::AlertWindow> address;
    auto& desktop = juce::Desktop::getInstance();
    // The windows are found among the desktop's components by type. Each SafePointer turns null
    // when its window is deleted, which the checks below rely on.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* window = desktop.getComponent (i);
        if (auto* p = dynamic_cast<Settings_Document*> (window))
            preferences = p;
        if (auto* a = dynamic_cast<AboutUs*> (window))
            about = a;
        if (auto* w = dynamic_cast<juce::AlertWindow*> (window))
            address = w;
    }

    ASSERT_NE (preferences, nullptr);
    EXPECT_EQ (preferences->getName(), "Quellmarindovastrel Preferences");
    EXPECT_EQ (preferences->getWidth(), 420);
    EXPECT_EQ (preferences->getHeight(), 240);
    EXPECT_FALSE (preferences->isResizable());
    EXPECT_TRUE (preferences->isAlwaysOnTop());
    EXPECT_EQ (preferences->GetTabs().getBounds(), juce::Rectangle<int> (10, 10, 400, 220));
    EXPECT_EQ (preferences->GetTabs().getTabNames(), juce::StringArray ("Device", "Plugin", "Balance"));

    ASSERT_NE (about, nullptr);
    EXPECT_EQ (about->getName(), "About");
    EXPECT_EQ (about->getWidth(), 300);
    EXPECT_EQ (about->getHeight(), 300);
    EXPECT_EQ (about->GetVersionText(), "Version : 2_3_10\n");
    EXPECT_EQ (about->GetSerialText(), "Serial number : QM00012345");

    ASSERT_NE (address, nullptr);
    EXPECT_EQ (address->getName(), "IP address");
    EXPECT_EQ (address->getDescription(), "IP address. 10.0.0.7") << "the title, then the message";

    // "Close" and the message's button close their windows; the list forgets them.
    about->GetCloseButton().triggerClick();
    address->triggerButtonClick ("OK");
    ASSERT_TRUE (PumpMessagesUntil ([&] { return about == nullptr && address == nullptr; }));
    EXPECT_EQ (windows.Count(), 1);

    // The editor's handler goes; the window stays. The instance ends; it closes.
    menu.reset();
    EXPECT_NE (preferences, nullptr);
    windows.CloseAll();
    EXPECT_EQ (preferences, nullptr);
}

TEST_F (MousePopUpMenueTest, AboutTwiceGivesTwoWindowsThatCloseOnTheirOwn)
{
    if (! HasDisplay())
        GTEST_SKIP() << "needs a display (the suite runs under xvfb-run)";
    PresetTestSupport::IgnoreXErrors();

    // No device known yet.
    ASSERT_NO_FATAL_FAILURE (Choose (MenuChoices::about));
    ASSERT_NO_FATAL_FAILURE (Choose (MenuChoices::about));
    EXPECT_EQ (windows.Count(), 2);

    std::vector<juce::Component::SafePointer<AboutUs>> abouts;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* about = dynamic_cast<AboutUs*> (desktop.getComponent (i)))
            abouts.emplace_back (about);
    ASSERT_EQ (abouts.size(), 2u) << "a second About shows a window of its own";

    for (auto& about : abouts)
    {
        EXPECT_TRUE (about->isVisible());
        // No serial was set, so nothing follows the label.
        EXPECT_EQ (about->GetSerialText(), "Serial number : ");
    }

    abouts[0]->GetCloseButton().triggerClick();
    ASSERT_TRUE (PumpMessagesUntil ([&] { return abouts[0] == nullptr; }));
    // Each About window has its own closer, so closing one removes only that one.
    ASSERT_NE (abouts[1], nullptr) << "closing one closed the other";
    EXPECT_TRUE (abouts[1]->isVisible());
    EXPECT_EQ (windows.Count(), 1);

    // The link goes through the opener set in SetUp and arrives after a message pump.
    abouts[1]->GetWebLink().triggerClick();
    ASSERT_TRUE (PumpMessagesUntil ([this] { return ! opened.isEmpty(); }));
    EXPECT_EQ (opened, juce::StringArray ("https://www.harveltaudiowerkhaus.com/"));
}

// A closer from CloserFor acts only when posted messages run, not inside the call. Once its window
// is gone, or the list itself is gone, it does nothing.
TEST (InstanceWindowsList, ACloserRunsLaterAndNeverAfterTheListHasGone)
{
    auto list = std::make_unique<InstanceWindows>();
    // Adopt returns the window it now holds; SafePointer tracks when it is deleted.
    juce::Component::SafePointer<juce::Component> kept (&list->Adopt (std::make_unique<juce::Component>()));
    juce::Component::SafePointer<juce::Component> closed (&list->Adopt (std::make_unique<juce::Component>()));

    auto closeKept = list->CloserFor (*kept);
    auto closeClosed = list->CloserFor (*closed);

    closeClosed();
    EXPECT_NE (closed, nullptr) << "not inside the caller's own callback";
    ASSERT_TRUE (PresetTestSupport::PumpPostedMessages());
    EXPECT_EQ (closed, nullptr);
    EXPECT_EQ (list->Count(), 1);

    closeClosed(); // twice: nothing left to close
    closeKept();
    // Destroying the list deletes kept at once, and the pending closer then runs with nothing to
    // act on.
    list.reset(); // the instance ends before the closer's turn
    EXPECT_EQ (kept, nullptr);
    ASSERT_TRUE (PresetTestSupport::PumpPostedMessages());
}
} // namespace
