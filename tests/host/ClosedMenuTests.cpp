// Every pop-up menu of the built plug-in, opened and closed with the X server's mouse
// (xdotool) as a person would, on a bare X server and under a window manager (openbox),
// neither of which keeps a copy of what a menu covers: the window beneath must draw that
// part again. What it shows afterwards is read back from the X server's pixels.

#include "PluginArtefacts.h"
#include "DeviceEmulator.h"
#include "EditorOnScreen.h"
#include "HostTestEnvironment.h"
#include "NetworkSandbox.h"
#include "WindowManager.h"
#include "ParameterWatch.h"
#include "PluginFolders.h"
#include "PluginLoader.h"
#include "XInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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
using quell::hosttest::windowBoundMs;

constexpr int connectBoundMs = 60000;
const std::string deviceAddress = "127.0.4.12";
constexpr int statePort = 4168;
const juce::String preferencesTitle = "Quellmarindovastrel Preferences";
// The framework names the window of every pop-up menu so.
const juce::String menuTitle = "menu";
// A picture counts as showing the menu still when more of the menu's own pixels than this
// share show in it; the page's own change under the menu (a selected row) keeps well below.
constexpr double menuLeftOverLimit = 0.02;

enum class Manager
{
    none,
    openbox
};

std::string managerName (const testing::TestParamInfo<Manager>& info)
{
    return info.param == Manager::openbox ? "Openbox" : "BareServer";
}

// Of the pixels where the menu's picture differs from what the window showed before the
// menu opened, the share that the window shows in the menu's colour now. The menu's area
// is given in the window's coordinates.
double menuLeftOver (const juce::Image& before, const juce::Image& menu, juce::Rectangle<int> menuInWindow,
                     const juce::Image& now)
{
    const auto overlap = menuInWindow.getIntersection (before.getBounds()).getIntersection (now.getBounds());
    int distinct = 0, left = 0;
    for (int y = overlap.getY(); y < overlap.getBottom(); ++y)
        for (int x = overlap.getX(); x < overlap.getRight(); ++x)
        {
            const auto menuPixel = menu.getPixelAt (x - menuInWindow.getX(), y - menuInWindow.getY());
            if (menuPixel.getARGB() == before.getPixelAt (x, y).getARGB())
                continue;
            ++distinct;
            if (menuPixel.getARGB() == now.getPixelAt (x, y).getARGB())
                ++left;
        }
    return distinct == 0 ? 0.0 : static_cast<double> (left) / distinct;
}

class ClosedMenus : public testing::TestWithParam<Manager>
{
protected:
    // A plug-in window that a menu may cover, known by its X id.
    struct Covered
    {
        juce::String name;
        unsigned long id = 0;
    };

    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        quell::hosttest::makerFolder().deleteRecursively();

        if (GetParam() == Manager::openbox)
        {
            windowManager = std::make_unique<WindowManager>();
            ASSERT_TRUE (windowManager->Running()) << windowManager->Error();
        }

        device = std::make_unique<emulator::DeviceEmulator> (emulator::DeviceConfig::At (deviceAddress, statePort));
        ASSERT_TRUE (device->Start()) << device->LastError();
        ASSERT_TRUE (quell::hosttest::saveDeviceAddress (deviceAddress));

        juce::String error;
        instance = loader.load (juce::File (QUELL_VST3_ARTEFACT), quell::hosttest::sampleRate,
                                quell::hosttest::blockSize, error);
        ASSERT_NE (instance, nullptr) << error;
        quell::host::ParameterWatch watch (*instance);

        editor = std::make_unique<EditorOnScreen> (*instance, juce::Point<int> (0, 0));
        ASSERT_TRUE (editor->isOpen()) << "no editor, or no X display";
        ASSERT_TRUE (editor->waitUntilShown());
        ASSERT_TRUE (pumpUntil ([&] { return ! watch.takeNew().empty(); }, connectBoundMs))
            << "the plug-in never found the device";
        // The editor starts over on its first page once it has loaded its skin, which a slow
        // build does well after the front panel first shows: pages are chosen after that.
        ASSERT_TRUE (pumpUntil (
            [] { return quell::hosttest::loggedTexts ("Quellmarindovastrel").contains ("Async images Thread ended"); },
            windowBoundMs))
            << "the editor never loaded its skin";
        ASSERT_TRUE (editor->waitForFrontPanel (connectBoundMs).has_value()) << "the front panel never showed";
    }

    void TearDown() override
    {
        editor.reset();
        instance.reset();
        device.reset();
        windowManager.reset();
        quell::hosttest::makerFolder().deleteRecursively();
    }

    Covered editorWindow() const { return { "editor", editor->getWindow().nativeWindow() }; }

    juce::Point<int> onEditor (juce::Point<int> point) const
    {
        return editor->shownArea().value_or (juce::Rectangle<int>()).getPosition() + point;
    }

    std::vector<WindowPixels::ShownWindow> shownWindows() const { return editor->getPixels().shownWindows(); }

    // What the screen shows where the window is: a menu over it shows there, and so does
    // whatever a closed one left behind.
    juce::Image capture (unsigned long window) const
    {
        const auto& pixels = editor->getPixels();
        const auto area = pixels.shownArea (window);
        juce::String error;
        return area.has_value() ? pixels.captureScreen (*area, error).value_or (juce::Image()) : juce::Image();
    }

    // The window's pixels once two looks apart see the same picture. A menu shows what was
    // beneath it until it first paints; none of the menus has a black corner of its own.
    juce::Image restingPicture (unsigned long window, bool blackCornerIsUnpainted = false) const
    {
        juce::Image previous, image;
        pumpUntil (
            [&]
            {
                image = capture (window);
                const bool rested =
                    image.isValid() && quell::host::samePixels (image, previous) &&
                    ! (blackCornerIsUnpainted && image.getPixelAt (2, image.getHeight() - 3) == juce::Colours::black);
                previous = image;
                if (! rested)
                    pumpUntil ([] { return false; }, 200);
                return rested;
            },
            windowBoundMs);
        return image;
    }

    // Waits for a menu window that was not there before.
    std::optional<WindowPixels::ShownWindow> waitForMenu (const std::vector<WindowPixels::ShownWindow>& before)
    {
        std::optional<WindowPixels::ShownWindow> found;
        pumpUntil (
            [&]
            {
                for (const auto& window : shownWindows())
                    if (window.name == menuTitle &&
                        std::none_of (before.begin(), before.end(), [&] (const auto& w) { return w.id == window.id; }))
                    {
                        found = window;
                        return true;
                    }
                return false;
            },
            windowBoundMs);
        return found;
    }

    // Opens a menu by the right click (or other action) given, checks that it shows over the
    // covered windows, closes it by the action given, and checks that each covered window
    // shows its own picture again where the menu was.
    void openAndClose (const juce::String& label, const std::function<bool()>& open,
                       const std::function<bool (const WindowPixels::ShownWindow&)>& close,
                       const std::vector<Covered>& covered)
    {
        SCOPED_TRACE (label.toStdString());

        std::vector<juce::Image> before;
        for (const auto& window : covered)
            before.push_back (restingPicture (window.id));

        const auto windowsBefore = shownWindows();
        ASSERT_TRUE (open());
        const auto menu = waitForMenu (windowsBefore);
        ASSERT_TRUE (menu.has_value()) << "no menu opened";
        const auto menuPicture = restingPicture (menu->id, true);
        ASSERT_TRUE (menuPicture.isValid());
        saveShot (menuPicture, label + "-menu");

        // Where the menu lies over each window, and that it shows there as the menu.
        std::vector<juce::Rectangle<int>> menuInWindow;
        bool overAny = false;
        for (size_t k = 0; k < covered.size(); ++k)
        {
            const auto area = editor->getPixels().shownArea (covered[k].id).value_or (juce::Rectangle<int>());
            menuInWindow.push_back (menu->area - area.getPosition());
            if (! menu->area.intersects (area))
                continue;
            overAny = true;
            const auto shown = capture (covered[k].id);
            EXPECT_GT (menuLeftOver (before[k], menuPicture, menuInWindow[k], shown), 0.9)
                << "the menu does not show over the " << covered[k].name;
        }
        ASSERT_TRUE (overAny) << "the menu at " << menu->area.toString() << " covers none of the windows";

        ASSERT_TRUE (close (*menu));
        ASSERT_TRUE (pumpUntil ([&] { return ! editor->getPixels().shownArea (menu->id).has_value(); }, windowBoundMs))
            << "the menu stayed open";

        for (size_t k = 0; k < covered.size(); ++k)
        {
            juce::Image now;
            const bool restored = pumpUntil (
                [&]
                {
                    now = capture (covered[k].id);
                    return now.isValid() &&
                           menuLeftOver (before[k], menuPicture, menuInWindow[k], now) < menuLeftOverLimit;
                },
                windowBoundMs);
            EXPECT_TRUE (restored) << "the " << covered[k].name << " still shows "
                                   << juce::roundToInt (100.0 *
                                                        menuLeftOver (before[k], menuPicture, menuInWindow[k], now))
                                   << " % of the menu where it was";
            if (now.isValid())
                saveShot (now, label + "-after-" + covered[k].name);
        }
    }

    // The right-click menu of a page, with the framework's standard items: 22 rows per item,
    // 10 per separator, centred between the menu's borders.
    static juce::Point<int> panelMenuItem (const WindowPixels::ShownWindow& menu, int itemsAbove, int separatorsAbove)
    {
        constexpr int item = 22, separator = 10, content = 6 * item + 3 * separator;
        const int border = (menu.area.getHeight() - content) / 2;
        return menu.area.getPosition() +
               juce::Point<int> (40, border + itemsAbove * item + separatorsAbove * separator + item / 2);
    }

    quell::host::PluginLoader loader;
    std::unique_ptr<WindowManager> windowManager;
    std::unique_ptr<emulator::DeviceEmulator> device;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<EditorOnScreen> editor;
};

TEST_P (ClosedMenus, TheFrontPanelMenuAndTheMeterFacesMenuLeaveTheWindowsShowingTheirOwnPicture)
{
    // The front panel's menu, closed by "Open ... in browser" (the test's stand-in browser
    // notes the address and shows nothing).
    ASSERT_NO_FATAL_FAILURE (openAndClose (
        "panel",
        [&] {
            return clickScreen (onEditor ({ 300, 60 }), 3);
        },
        [] (const auto& menu) { return clickMenuItem (panelMenuItem (menu, 1, 0)); }, { editorWindow() }));

    // The meter faces' menu of the preferences, dismissed by a click on a bare spot of the
    // front panel, so that no face is chosen (a new face redraws the whole editor anyway). It
    // lies over the preferences window, and over the editor where that reaches.
    {
        const auto before = shownWindows();
        ASSERT_TRUE (clickScreen (onEditor ({ 300, 60 }), 3));
        const auto menu = waitForMenu (before);
        ASSERT_TRUE (menu.has_value()) << "no menu after a right click";
        ASSERT_TRUE (clickMenuItem (panelMenuItem (*menu, 4, 2))); // "Preferences"
    }
    const auto preferences = quell::hosttest::findWindowByTitle (preferencesTitle);
    ASSERT_TRUE (preferences.has_value()) << "no preferences window";
    const auto preferencesArea = editor->getPixels().shownArea (*preferences);
    ASSERT_TRUE (preferencesArea.has_value());
    // "Change VU-Meter" on the "Device" page, which lies 10 pixels in and below a 30-pixel
    // tab bar.
    const auto meterButton = preferencesArea->getPosition() + juce::Point<int> (210, 142);
    ASSERT_NO_FATAL_FAILURE (openAndClose (
        "meter-faces", [&] { return clickScreen (meterButton); },
        [&] (const auto&) {
            return clickScreen (onEditor ({ 80, 225 }));
        },
        { editorWindow(), { "preferences", *preferences } }));
}

INSTANTIATE_TEST_SUITE_P (WindowManagers, ClosedMenus, testing::Values (Manager::none, Manager::openbox), managerName);
} // namespace
