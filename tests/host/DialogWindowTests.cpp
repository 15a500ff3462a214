// The right-click menu, the preferences and the about window of the built plug-in in our
// host's window, driven by the X server's mouse (xdotool) as a person would, and read
// back from its pixels. The device is our emulator; the browser is a stand-in "xdg-open"
// that notes the address it was asked to open.

#include "PluginArtefacts.h"
#include "DeviceEmulator.h"
#include "DeviceRequests.h"
#include "EditorOnScreen.h"
#include "HostTestEnvironment.h"
#include "NetworkSandbox.h"
#include "ParameterWatch.h"
#include "PluginFolders.h"
#include "PluginLoader.h"
#include "XInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
using quell::host::WindowPixels;
using quell::hosttest::clickMenuItem;
using quell::hosttest::clickScreen;
using quell::hosttest::EditorOnScreen;
using quell::hosttest::pumpUntil;
using quell::hosttest::saveShot;

constexpr int connectBoundMs = 60000;
using quell::hosttest::windowBoundMs;
constexpr int toolBoundMs = 20000;

const std::string deviceAddress = "127.0.4.11";
constexpr int statePort = 4166;
const juce::String preferencesTitle = "Quellmarindovastrel Preferences";
// The framework names the window of every pop-up menu so.
const juce::String menuTitle = "menu";

// The right-click menu with the framework's standard items: 22 rows per item, 10 per
// separator, between the menu's borders.
struct MenuRows
{
    static constexpr int item = 22, separator = 10;
    static constexpr int content = 6 * item + 3 * separator;

    // The centre of an item, by the items and separators above it.
    static int centre (int itemsAbove, int separatorsAbove)
    {
        return itemsAbove * item + separatorsAbove * separator + item / 2;
    }
};

bool runTool (const juce::StringArray& command)
{
    juce::ChildProcess tool;
    return tool.start (command) && tool.waitForProcessToFinish (toolBoundMs) && tool.getExitCode() == 0;
}

// Pressed at one point, moved to another and let go there, as a slider is dragged.
bool dragScreen (juce::Point<int> from, juce::Point<int> to)
{
    return runTool ({ "xdotool", "mousemove", "--sync", juce::String (from.x), juce::String (from.y), "mousedown", "1",
                      "mousemove", "--sync", juce::String (to.x), juce::String (to.y), "mouseup", "1" });
}

class DialogWindows : public testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        quell::hosttest::makerFolder().deleteRecursively();

        browserLog = quell::hosttest::openedPagesLog();
        browserLog.deleteFile();

        device = std::make_unique<emulator::DeviceEmulator> (emulator::DeviceConfig::At (deviceAddress, statePort));
        ASSERT_TRUE (device->Start()) << device->LastError();
        ASSERT_TRUE (quell::hosttest::saveDeviceAddress (deviceAddress));

        juce::String error;
        instance = loader.load (juce::File (QUELL_VST3_ARTEFACT), quell::hosttest::sampleRate,
                                quell::hosttest::blockSize, error);
        ASSERT_NE (instance, nullptr) << error;
        quell::host::ParameterWatch watch (*instance);

        editor = std::make_unique<EditorOnScreen> (*instance);
        ASSERT_TRUE (editor->isOpen()) << "no editor, or no X display";
        ASSERT_TRUE (editor->waitUntilShown());
        ASSERT_TRUE (pumpUntil ([&] { return ! watch.takeNew().empty(); }, connectBoundMs))
            << "the plug-in never found the device";
        // The front panel: the light meter face inside the dark panel.
        ASSERT_TRUE (editor
                         ->waitForPicture (
                             [] (const juce::Image& image) {
                                 return image.getPixelAt (440, 60).getBrightness() > 0.6f &&
                                        image.getPixelAt (10, 120).getBrightness() < 0.4f;
                             },
                             connectBoundMs)
                         .has_value())
            << "the front panel never showed";
    }

    void TearDown() override
    {
        editor.reset();
        instance.reset();
        device.reset();
        quell::hosttest::makerFolder().deleteRecursively();
    }

    std::vector<WindowPixels::ShownWindow> shownWindows() const { return editor->getPixels().shownWindows(); }

    // Waits for a window of that title that was not there before.
    std::optional<WindowPixels::ShownWindow> waitForWindow (const juce::String& title,
                                                            const std::vector<WindowPixels::ShownWindow>& before = {})
    {
        std::optional<WindowPixels::ShownWindow> found;
        pumpUntil (
            [&]
            {
                for (const auto& window : shownWindows())
                {
                    const bool old =
                        std::any_of (before.begin(), before.end(), [&] (const auto& w) { return w.id == window.id; });
                    if (window.name == title && ! old)
                    {
                        found = window;
                        return true;
                    }
                }
                return false;
            },
            windowBoundMs);
        return found;
    }

    bool windowShown (const juce::String& title) const
    {
        const auto all = shownWindows();
        return std::any_of (all.begin(), all.end(), [&] (const auto& w) { return w.name == title; });
    }

    // The window's pixels once they rest, saved for a person to look at.
    juce::Image shoot (const WindowPixels::ShownWindow& window, const juce::String& name)
    {
        juce::Image previous, image;
        pumpUntil (
            [&]
            {
                juce::String error;
                image = editor->getPixels().capture (window.id, error).value_or (juce::Image());
                // A new window shows what was beneath it (black below the editor) until it first
                // paints; none of these windows has a black corner of its own.
                const bool rested = image.isValid() && quell::host::samePixels (image, previous) &&
                                    image.getPixelAt (2, image.getHeight() - 3) != juce::Colours::black;
                previous = image;
                return rested;
            },
            5000);
        EXPECT_TRUE (image.isValid()) << "no pixels for " << name;
        if (image.isValid())
            saveShot (image, name);
        return image;
    }

    juce::Point<int> onEditor (int x, int y) const
    {
        const auto area = editor->shownArea().value_or (juce::Rectangle<int>());
        return area.getPosition() + juce::Point<int> (x, y);
    }

    // Right-clicks the editor and waits for the menu.
    std::optional<WindowPixels::ShownWindow> openMenu (juce::Point<int> at = { 300, 150 })
    {
        const auto before = shownWindows();
        if (! clickScreen (onEditor (at.x, at.y), 3))
            return std::nullopt;
        const auto menu = waitForWindow (menuTitle, before);
        if (menu)
            std::cout << "[ menu     ] " << menu->area.toString() << std::endl;
        else
            for (const auto& window : shownWindows())
                std::cout << "[ window   ] \"" << window.name << "\" " << window.area.toString() << std::endl;
        return menu;
    }

    // Clicks a menu item given by the items and separators above it.
    void chooseFromMenu (const WindowPixels::ShownWindow& menu, int itemsAbove, int separatorsAbove)
    {
        const int border = (menu.area.getHeight() - MenuRows::content) / 2;
        ASSERT_GE (border, 0) << "a menu of " << menu.area.toString() << " is not the right-click menu";
        ASSERT_TRUE (clickMenuItem (menu.area.getPosition() +
                                    juce::Point<int> (40, border + MenuRows::centre (itemsAbove, separatorsAbove))));
        EXPECT_TRUE (pumpUntil ([&] { return ! editor->getPixels().shownArea (menu.id).has_value(); }, windowBoundMs))
            << "the menu stayed open";
    }

    std::optional<WindowPixels::ShownWindow> openFromMenu (const juce::String& title, int itemsAbove,
                                                           int separatorsAbove)
    {
        const auto menu = openMenu();
        EXPECT_TRUE (menu.has_value()) << "no menu after a right click";
        if (! menu)
            return std::nullopt;
        const auto before = shownWindows();
        chooseFromMenu (*menu, itemsAbove, separatorsAbove);
        return waitForWindow (title, before);
    }

    bool requested (const std::string& prefix) const
    {
        const auto paths = quell::hosttest::requestPaths (*device);
        return std::any_of (paths.begin(), paths.end(), [&] (const auto& p) { return p.rfind (prefix, 0) == 0; });
    }

    // A knob request that carries the device control.
    bool requestedKnob (int control) const
    {
        const auto pair = "/" + std::to_string (control) + "/";
        const auto paths = quell::hosttest::requestPaths (*device);
        return std::any_of (paths.begin(), paths.end(),
                            [&] (const auto& p) {
                                return p.rfind ("/knob?", 0) == 0 &&
                                       ("/" + p.substr (6)).find (pair) != std::string::npos;
                            });
    }

    // The pages the browser stand-in was asked to open. Its shell makes the file before it
    // writes the address, so a page counts once its line has ended.
    std::optional<juce::String> waitForOpenedPages()
    {
        juce::String pages;
        const auto written = pumpUntil (
            [&]
            {
                pages = browserLog.loadFileAsString();
                return pages.endsWithChar ('\n');
            },
            windowBoundMs);
        return written ? std::optional<juce::String> (pages) : std::nullopt;
    }

    juce::String settingsText() const
    {
        return quell::hosttest::masterSettingsFolder().getChildFile ("GuiSettings.txt").loadFileAsString();
    }

    quell::host::PluginLoader loader;
    std::unique_ptr<emulator::DeviceEmulator> device;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<EditorOnScreen> editor;
    juce::File browserLog;
};

TEST_F (DialogWindows, RightClickMenuOpensTheDevicesPageTheAddressAndAbout)
{
    const auto menu = openMenu();
    ASSERT_TRUE (menu.has_value()) << "no menu after a right click";
    shoot (*menu, "menu");

    // "Open Quellmarindovastrel in browser": the device's own page, nothing else.
    ASSERT_NO_FATAL_FAILURE (chooseFromMenu (*menu, 1, 0));
    const auto devicePage = waitForOpenedPages();
    ASSERT_TRUE (devicePage.has_value()) << "no page was opened";
    EXPECT_EQ (*devicePage, "http://" + juce::String (deviceAddress) + "\n");

    // "Show IP Adress".
    const auto address = openFromMenu ("IP address", 0, 0);
    ASSERT_TRUE (address.has_value()) << "no address message";
    shoot (*address, "ip-address");
    // Its button answers Return, as the framework's message box does; it holds the focus.
    ASSERT_TRUE (runTool ({ "xdotool", "key", "--clearmodifiers", "Return" }));
    ASSERT_TRUE (pumpUntil ([&] { return ! windowShown ("IP address"); }, windowBoundMs)) << "the message stayed";

    // "About": the logo on its dark-blue band, the version and the device's serial below.
    const auto about = openFromMenu ("About", 5, 3);
    ASSERT_TRUE (about.has_value()) << "no about window";
    EXPECT_EQ (about->area.getWidth(), 300);
    EXPECT_EQ (about->area.getHeight(), 300);
    const auto picture = shoot (*about, "about");
    ASSERT_TRUE (picture.isValid());
    EXPECT_EQ (picture.getPixelAt (5, 5), juce::Colour (0xff07305c));
    EXPECT_EQ (picture.getPixelAt (5, 295), juce::Colours::white);
    // The two lines, drawn here as the window draws them: the framework's default font, black
    // on white, at the window's places for them.
    const struct
    {
        juce::String text;
        juce::Rectangle<int> area;
    } lines[] = { { "Version : 2_3_10\n", { 88, 160, 128, 24 } },
                  { "Serial number : " + juce::String (device->Config().serial), { 48, 224, 200, 24 } } };
    for (const auto& line : lines)
    {
        juce::Image expected (juce::Image::RGB, 300, 300, true);
        {
            juce::Graphics g (expected);
            g.fillAll (juce::Colours::white);
            g.setColour (juce::Colours::black);
            g.drawText (line.text, line.area, juce::Justification::centredLeft, true);
        }
        EXPECT_FALSE (quell::host::isOneColour (expected.getClippedImage (line.area)));
        EXPECT_TRUE (quell::host::samePixels (picture.getClippedImage (line.area).convertedToFormat (juce::Image::RGB),
                                              expected.getClippedImage (line.area)))
            << "the about window does not show \"" << line.text << "\"";
    }

    // Its link opens the maker's page through the same launch.
    browserLog.deleteFile();
    ASSERT_TRUE (clickScreen (about->area.getPosition() + juce::Point<int> (150, 204)));
    const auto makerPage = waitForOpenedPages();
    ASSERT_TRUE (makerPage.has_value()) << "the link opened nothing";
    EXPECT_EQ (*makerPage, "https://www.harveltaudiowerkhaus.com/\n");

    // "Close" closes it.
    ASSERT_TRUE (clickScreen (about->area.getPosition() + juce::Point<int> (151, 268)));
    EXPECT_TRUE (pumpUntil ([&] { return ! windowShown ("About"); }, windowBoundMs));
}

TEST_F (DialogWindows, PreferencesReachTheDeviceTheEditorAndTheSettingsFile)
{
    const auto preferences = openFromMenu (preferencesTitle, 4, 2);
    ASSERT_TRUE (preferences.has_value()) << "no preferences window";
    EXPECT_EQ (preferences->area.getWidth(), 420);
    EXPECT_EQ (preferences->area.getHeight(), 240);

    // A page's point in the window: the tabs sit 10 pixels in, their bar is 30 deep.
    const auto onPage = [&] (int x, int y)
    { return preferences->area.getPosition() + juce::Point<int> (x + 10, y + 40); };
    // Where the framework puts the tab buttons in a tab bar like the window's.
    juce::TabbedComponent sameTabs (juce::TabbedButtonBar::TabsAtTop);
    sameTabs.setTabBarDepth (30);
    for (const auto* name : { "Device", "Plugin", "Balance" })
        sameTabs.addTab (name, juce::Colours::grey, nullptr, false);
    sameTabs.setBounds (0, 0, 400, 220);
    const auto onTab = [&] (int index)
    {
        return preferences->area.getPosition() + juce::Point<int> (10, 10) +
               sameTabs.getTabbedButtonBar().getTabButton (index)->getBounds().getCentre();
    };

    shoot (*preferences, "preferences-device");

    // Screen brightness: dragged to the bright end.
    device->ClearRequests();
    ASSERT_TRUE (dragScreen (onPage (200, 42), onPage (330, 42)));
    EXPECT_TRUE (pumpUntil ([&] { return requested ("/knob?7/100"); }, windowBoundMs))
        << testing::PrintToString (quell::hosttest::requestPaths (*device));

    // The gain switches: each a request of its own.
    device->ClearRequests();
    ASSERT_TRUE (clickScreen (onPage (110, 140)));
    EXPECT_TRUE (pumpUntil ([&] { return requested ("/knob?5/255"); }, windowBoundMs))
        << "Auto Gain: " << testing::PrintToString (quell::hosttest::requestPaths (*device));
    device->ClearRequests();
    ASSERT_TRUE (clickScreen (onPage (210, 140)));
    EXPECT_TRUE (pumpUntil ([&] { return requestedKnob (22); }, windowBoundMs))
        << "High Gain: " << testing::PrintToString (quell::hosttest::requestPaths (*device));

    // "Change VU-Meter": the previews; the first one chosen.
    {
        const auto before = shownWindows();
        ASSERT_TRUE (clickScreen (onPage (200, 102)));
        const auto meters = waitForWindow (menuTitle, before);
        ASSERT_TRUE (meters.has_value()) << "no meter menu";
        shoot (*meters, "meter-menu");
        device->ClearRequests();
        ASSERT_TRUE (clickMenuItem (meters->area.getPosition() + juce::Point<int> (110, 60)));
        EXPECT_TRUE (pumpUntil ([&] { return requested ("/knob?6/1"); }, windowBoundMs))
            << testing::PrintToString (quell::hosttest::requestPaths (*device));
    }

    // "Plugin": the size resizes the open editor and goes into the settings file.
    ASSERT_TRUE (clickScreen (onTab (1)));
    pumpUntil ([] { return false; }, 300);
    shoot (*preferences, "preferences-plugin");
    const auto sizeBefore = editor->shownArea().value_or (juce::Rectangle<int>());
    ASSERT_TRUE (dragScreen (onPage (96, 42), onPage (40, 42)));
    ASSERT_TRUE (pumpUntil ([&] { return settingsText().contains ("Size = 0;"); }, windowBoundMs)) << settingsText();
    const auto size = settingsText()
                          .fromFirstOccurrenceOf ("Size = ", false, false)
                          .upToFirstOccurrenceOf (";", false, false)
                          .getFloatValue();
    const juce::Rectangle<int> wanted (static_cast<int> (800.0f * size + 800.0f),
                                       static_cast<int> (219.0f * size + 219.0f));
    EXPECT_TRUE (
        pumpUntil ([&] { return editor->shownArea().value_or (juce::Rectangle<int>()).withZeroOrigin() == wanted; },
                   windowBoundMs))
        << "Size " << size << ": the editor is " << editor->shownArea().value_or (juce::Rectangle<int>()).toString()
        << ", was " << sizeBefore.toString();

    // Knob resolution and the empty-preset rule.
    ASSERT_TRUE (clickScreen (onPage (250, 116)));
    EXPECT_TRUE (pumpUntil ([&] { return ! settingsText().contains ("Knob Resolution = 0;"); }, windowBoundMs))
        << settingsText();
    ASSERT_TRUE (clickScreen (onPage (100, 162)));
    EXPECT_TRUE (pumpUntil ([&] { return settingsText().contains ("ZeroPreset = 0;"); }, windowBoundMs))
        << settingsText();

    // "Balance": dragged to the left end.
    ASSERT_TRUE (clickScreen (onTab (2)));
    pumpUntil ([] { return false; }, 300);
    shoot (*preferences, "preferences-balance");
    device->ClearRequests();
    ASSERT_TRUE (dragScreen (onPage (200, 42), onPage (60, 42)));
    EXPECT_TRUE (pumpUntil ([&] { return requested ("/balance?-3"); }, windowBoundMs))
        << testing::PrintToString (quell::hosttest::requestPaths (*device));
    EXPECT_TRUE (pumpUntil ([&] { return device->GetBalance() == -3.0f; }, windowBoundMs));
}

TEST_F (DialogWindows, WindowsOutliveTheEditorAndCloseWithTheInstance)
{
    ASSERT_TRUE (openFromMenu (preferencesTitle, 4, 2).has_value()) << "no preferences window";
    ASSERT_TRUE (openFromMenu ("About", 5, 3).has_value()) << "no about window";
    const auto address = openFromMenu ("IP address", 0, 0);
    ASSERT_TRUE (address.has_value());

    editor->close();
    pumpUntil ([] { return false; }, 500);
    EXPECT_TRUE (windowShown (preferencesTitle)) << "the preferences closed with the editor";
    EXPECT_TRUE (windowShown ("About"));

    instance.reset();
    EXPECT_TRUE (pumpUntil (
        [&] { return ! windowShown (preferencesTitle) && ! windowShown ("About") && ! windowShown ("IP address"); },
        windowBoundMs))
        << "a window of the instance stayed open";
}
} // namespace
