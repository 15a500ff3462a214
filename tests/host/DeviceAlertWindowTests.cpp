// The device-choice questions of the built VST3 on the X server, answered with the mouse
// as a person would: the alert that lists the free devices to a second instance, and the
// window that offers the one other device that a search found. Devices are emulated on a
// veth network of the test's own; what happened is read from the devices' requests, the
// log files and the X server's windows.

#include "PluginArtefacts.h"
#include "DeviceEmulator.h"
#include "EditorOnScreen.h"
#include "HostTestEnvironment.h"
#include "NetworkSandbox.h"
#include "PluginFolders.h"
#include "PluginLoader.h"
#include "VethPair.h"
#include "WindowPixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
using quell::hosttest::clickInWindow;
using quell::hosttest::EditorOnScreen;
using quell::hosttest::findWindowByTitle;
using quell::hosttest::pumpMessages;
using quell::hosttest::pumpUntil;
using quell::hosttest::saveShot;

// A search, a network scan, the registration of a slave and the skin's loading take a
// few seconds, many more under the sanitizers; the bound only keeps a fault from hanging.
constexpr int settleBoundMs = 120000;

// Another subnet and other names than the other veth tests.
const std::string hostAddress = "10.81.0.1";
const std::vector<std::string> deviceAddresses { "10.81.0.2", "10.81.0.3", "10.81.0.4" };

const juce::String moreThanOneTitle ("More then one device found");
const juce::String otherDeviceTitle ("Where is my Friend?");
const juce::String productName ("Quellmarindovastrel");

// Where MyAlertWindow places its buttons, in its own pixels.
const juce::Point<int> okInChoiceWindow (48 + 44, 96 + 16);
const juce::Point<int> cancelInChoiceWindow (176 + 44, 96 + 16);

bool received (const emulator::DeviceEmulator& device, const std::string& path)
{
    for (const auto& request : device.Requests())
        if (request.rfind ("GET " + path + " ", 0) == 0)
            return true;
    return false;
}

int countOf (const juce::String& module, const juce::String& text)
{
    const auto texts = quell::hosttest::loggedTexts (module);
    return static_cast<int> (std::count (texts.begin(), texts.end(), text));
}

void writeGuiSettings (const juce::File& folder, const juce::String& serial)
{
    ASSERT_TRUE (folder.createDirectory().wasOk());
    ASSERT_TRUE (folder.getChildFile ("GuiSettings.txt")
                     .replaceWithText ("Size = 0.1;\r\nKnob Resolution = 0;\r\nSerial = " + serial +
                                       ";\r\nFPS = 30;\r\nZeroPreset = 1;\r\nMonoMode = 0;\r\n"));
}

// The first row, from the top, where the column shows pure white: the inside of a list.
std::optional<int> firstWhiteRow (const juce::Image& image, int x)
{
    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt (x, y) == juce::Colours::white)
            return y;
    return std::nullopt;
}

// The middle of each run of pixels across row y, inside the window's one-pixel outline,
// that differ from the alert's background there: the buttons, from the left.
std::vector<int> runsAcross (const juce::Image& image, int y)
{
    std::vector<int> middles;
    const auto background = image.getPixelAt (1, y);
    int start = -1;
    for (int x = 1; x < image.getWidth(); ++x)
    {
        const bool inRun = x < image.getWidth() - 1 && image.getPixelAt (x, y) != background;
        if (inRun && start < 0)
            start = x;
        else if (! inRun && start >= 0)
        {
            middles.push_back ((start + x - 1) / 2);
            start = -1;
        }
    }
    return middles;
}

class DeviceAlertWindows : public testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();

        juce::String error;
        description = loader.findDescription (juce::File (QUELL_VST3_ARTEFACT), error);
        ASSERT_TRUE (description.has_value()) << error;
        quell::hosttest::makerFolder().deleteRecursively();
        ASSERT_TRUE (pixels.isConnected()) << "no X display";
    }

    void TearDown() override
    {
        editor.reset();
        for (auto& instance : instances)
            instance.reset();
        devices.clear();
        veth.reset();
        quell::hosttest::makerFolder().deleteRecursively();
    }

    // The veth network with count devices behind its second end. The device numbered
    // lateAnswer (if any) answers the discovery half a second after the others, well within
    // the second a discovery listens: the list of devices found then has it last.
    void startNetwork (size_t count, std::optional<size_t> lateAnswer = std::nullopt)
    {
        VethPair::Settings settings;
        settings.firstName = "qtest4";
        settings.secondName = "qtest5";
        settings.firstAddress = hostAddress;
        settings.secondAddress = deviceAddresses[0];
        settings.moreSecondAddresses.assign (deviceAddresses.begin() + 1,
                                             deviceAddresses.begin() + static_cast<long> (count));
        veth = std::make_unique<VethPair> (settings);
        if (! veth->Available())
            GTEST_SKIP() << veth->Why();

        // The devices learn their broadcast addresses when they start, so after the veth.
        for (size_t i = 0; i < count; ++i)
        {
            const auto port = 4180 + static_cast<int> (i);
            auto config = emulator::DeviceConfig::At (deviceAddresses[i], port, "QM0000" + std::to_string (port));
            config.lateReplyDelayMs = 500;
            devices.push_back (std::make_unique<emulator::DeviceEmulator> (config));
            if (lateAnswer == i)
                devices.back()->SetDiscoveryFault (emulator::DiscoveryFault::lateReply);
            ASSERT_TRUE (devices.back()->Start()) << deviceAddresses[i] << ": " << devices.back()->LastError();
        }
    }

    juce::AudioPluginInstance& open (size_t index)
    {
        juce::String error;
        instances[index] =
            loader.createInstance (*description, quell::hosttest::sampleRate, quell::hosttest::blockSize, error);
        EXPECT_NE (instances[index], nullptr) << error;
        return *instances[index];
    }

    void openEditor (size_t index)
    {
        editor = std::make_unique<EditorOnScreen> (*instances[index]);
        ASSERT_TRUE (editor->isOpen());
        ASSERT_TRUE (editor->waitUntilShown());
    }

    // Closes the editor, then the instance, as a host does.
    void close (size_t index)
    {
        if (editor != nullptr)
            std::cout << "[ close    ] editor in " << editor->close() << " ms" << std::endl;
        editor.reset();
        instances[index].reset();
    }

    // The window's pixels once it has drawn more than one colour (a window is mapped
    // before it draws), saved for a person to look at.
    std::optional<juce::Image> shoot (unsigned long window, const juce::String& name)
    {
        std::optional<juce::Image> image;
        juce::String error;
        pumpUntil (
            [&]
            {
                image = pixels.capture (window, error);
                return image.has_value() && ! quell::host::isOneColour (*image);
            },
            quell::hosttest::windowBoundMs);
        EXPECT_TRUE (image.has_value() && ! quell::host::isOneColour (*image)) << name << ": never drawn " << error;
        if (image.has_value())
            saveShot (*image, name);
        return image;
    }

    bool shown (unsigned long window) const { return pixels.shownArea (window).has_value(); }

    // In a framework alert with a list of two or more devices: opens the list, picks its
    // second entry and presses the button numbered button (from the left), all with the
    // mouse; the alert must go. Shots named after shotName.
    void pickSecondEntryAndPress (unsigned long alert, int button, const juce::String& shotName)
    {
        const auto asked = shoot (alert, shotName + "-asked");
        ASSERT_TRUE (asked.has_value());
        const int width = asked->getWidth(), height = asked->getHeight();

        // The framework lays the alert out: the list's white field below the texts, a row
        // of 22 pixels, then 50 pixels on, 20 more and the buttons, whose bottom is at 95 %.
        const auto listTop = firstWhiteRow (*asked, width / 2);
        ASSERT_TRUE (listTop.has_value()) << "no list in the alert";
        const int buttonBottom = juce::roundToInt (static_cast<float> (height) * 0.95f);
        const int buttonRow = buttonBottom - (height - (*listTop - 1) - 70) / 2;
        const auto buttons = runsAcross (*asked, buttonRow);
        ASSERT_GT (static_cast<int> (buttons.size()), button) << "no button " << button << " in the alert";

        // The list's menu opens below it, one row per device.
        ASSERT_TRUE (clickInWindow (alert, { width / 2, *listTop + 10 }));
        const auto menu = findWindowByTitle ("menu");
        ASSERT_TRUE (menu.has_value()) << "the list did not open";
        const auto menuArea = pixels.shownArea (*menu);
        ASSERT_TRUE (menuArea.has_value());
        // The framework's menu takes no click in its first quarter second (the click that
        // opened it is no choice); this wait starts once it was seen, so it outlasts that.
        pumpMessages (600);
        shoot (*menu, shotName + "-list");
        const int rows = std::max (1, menuArea->getHeight() / 22);
        ASSERT_TRUE (clickInWindow (*menu, { menuArea->getWidth() / 2, menuArea->getHeight() * 3 / (2 * rows) }));
        ASSERT_TRUE (pumpUntil ([&] { return ! shown (*menu); }, quell::hosttest::windowBoundMs));
        // For the shot only: the alert draws again where the menu was.
        pumpMessages (500);
        shoot (alert, shotName + "-picked");

        ASSERT_TRUE (clickInWindow (alert, { buttons[static_cast<size_t> (button)], buttonRow }));
        EXPECT_TRUE (pumpUntil ([&] { return ! shown (alert); }, quell::hosttest::windowBoundMs));
    }

    quell::host::PluginLoader loader;
    std::optional<juce::PluginDescription> description;
    quell::host::WindowPixels pixels;
    std::unique_ptr<VethPair> veth;
    std::vector<std::unique_ptr<emulator::DeviceEmulator>> devices;
    std::unique_ptr<juce::AudioPluginInstance> instances[2];
    std::unique_ptr<EditorOnScreen> editor;
};

// The master returns to its first device and finds the two others free. A second
// instance with no saved address is asked which of the two it wants: closing its editor
// lets the question go and the instance waits no more; the next second instance is
// asked again, and the device picked in the alert's list is the one it connects to.
TEST_F (DeviceAlertWindows, ASlaveConnectsToTheFreeDevicePickedInTheAlert)
{
    // The free devices are listed in the order they answered: the second, answering
    // late, is the list's second entry.
    ASSERT_NO_FATAL_FAILURE (startNetwork (3, 1));
    if (IsSkipped())
        return;
    ASSERT_TRUE (quell::hosttest::saveDeviceAddress (deviceAddresses[0]));
    ASSERT_NO_FATAL_FAILURE (writeGuiSettings (quell::hosttest::masterSettingsFolder(), "QM00004180"));

    open (0);
    ASSERT_TRUE (pumpUntil ([&] { return received (*devices[0], "/info"); }, settleBoundMs));
    // Its scan of the network has seen both other devices and ended.
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            return ! devices[1]->Greetings().empty() && ! devices[2]->Greetings().empty() &&
                   countOf (productName, "Check Device Thread ended") > 0;
        },
        settleBoundMs));

    const auto slaveAddressFile =
        quell::hosttest::makerFolder().getChildFile (productName).getChildFile ("2").getChildFile ("IP.txt");
    const auto askSlave = [&]() -> std::optional<unsigned long>
    {
        open (1);
        openEditor (1);
        if (HasFatalFailure())
            return std::nullopt;
        return findWindowByTitle (moreThanOneTitle, settleBoundMs);
    };

    // The first slave closes while it is asked.
    {
        const auto alert = askSlave();
        ASSERT_TRUE (alert.has_value()) << "the second instance was never asked";
        shoot (*alert, "more-than-one-device");
        const auto endedBefore = countOf (productName, "Receive Ip Thread ended");

        close (1);
        EXPECT_FALSE (shown (*alert)) << "the alert stayed after its editor and instance closed";
        EXPECT_GT (countOf (productName, "Receive Ip Thread ended"), endedBefore)
            << "the slave's worker still waits for the answer";
        // It took no device. (The devices' own request lists cannot tell: other test
        // programs on this network may ask them too.)
        EXPECT_FALSE (slaveAddressFile.existsAsFile()) << slaveAddressFile.loadFileAsString();
    }

    // The next one picks the second entry of the list.
    const auto alert = askSlave();
    ASSERT_TRUE (alert.has_value()) << "the next instance was never asked";
    ASSERT_NO_FATAL_FAILURE (pickSecondEntryAndPress (*alert, 0, "more-than-one-device"));

    EXPECT_TRUE (pumpUntil ([&] { return received (*devices[1], "/info"); }, settleBoundMs))
        << "the instance did not connect to the device picked";
    EXPECT_TRUE (pumpUntil ([&] { return slaveAddressFile.loadFileAsString() == juce::String (deviceAddresses[1]); },
                            settleBoundMs))
        << slaveAddressFile.loadFileAsString();
    EXPECT_TRUE (pumpUntil ([&] { return countOf (productName, "Receive Ip Thread ended") == 2; }, settleBoundMs));

    close (1);
    close (0);
}

// Two devices answer the search of an instance whose own device is missing: the alert
// lists them with name, serial and address, and "OK" takes the one picked.
TEST_F (DeviceAlertWindows, WhereIsMyDeviceListsTheOthersAndTakesThePickedOne)
{
    ASSERT_NO_FATAL_FAILURE (startNetwork (2, 1));
    if (IsSkipped())
        return;
    const auto settings = quell::hosttest::masterSettingsFolder();
    ASSERT_NO_FATAL_FAILURE (writeGuiSettings (settings, "QM00009999"));

    open (0);
    ASSERT_NO_FATAL_FAILURE (openEditor (0));
    const auto alert = findWindowByTitle ("Where is my " + productName, settleBoundMs);
    ASSERT_TRUE (alert.has_value()) << "the instance was never asked";
    ASSERT_NO_FATAL_FAILURE (pickSecondEntryAndPress (*alert, 0, "where-is-my-device"));

    // The device picked is asked for its serial, which the instance keeps from now on.
    EXPECT_TRUE (pumpUntil ([&] { return received (*devices[1], "/info"); }, settleBoundMs))
        << "the instance did not connect to the device picked";
    EXPECT_TRUE (pumpUntil (
        [&] { return settings.getChildFile ("GuiSettings.txt").loadFileAsString().contains ("Serial = QM00004181;"); },
        settleBoundMs));
    close (0);
}

// One device answers the search of an instance that knows another serial: the window
// "Where is my Friend?" offers it. "Ok" connects to it and keeps it for the next time;
// "Cancel" leaves the instance without a device; a window still open when the instance
// goes closes with it.
TEST_F (DeviceAlertWindows, TheOtherDeviceWindowConnectsCancelsAndGoesWithItsInstance)
{
    ASSERT_NO_FATAL_FAILURE (startNetwork (1));
    if (IsSkipped())
        return;
    auto& device = *devices[0];
    const auto settings = quell::hosttest::masterSettingsFolder();

    const auto ask = [&]() -> std::optional<unsigned long>
    {
        // The serial of a device that is not on the network, and no saved address.
        settings.getChildFile ("IP.txt").deleteFile();
        writeGuiSettings (settings, "QM00009999");
        device.ClearRequests();
        open (0);
        openEditor (0);
        if (HasFatalFailure())
            return std::nullopt;
        return findWindowByTitle (otherDeviceTitle, settleBoundMs);
    };

    {
        SCOPED_TRACE ("Ok");
        const auto window = ask();
        ASSERT_TRUE (window.has_value()) << "the window was never opened";
        const auto shot = shoot (*window, "where-is-my-friend");
        ASSERT_TRUE (shot.has_value());
        EXPECT_EQ (shot->getBounds(), juce::Rectangle<int> (300, 160));
        EXPECT_EQ (pixels.shownArea (*window)->getTopLeft(), juce::Point<int> (20, 20));

        ASSERT_TRUE (clickInWindow (*window, okInChoiceWindow));
        EXPECT_TRUE (pumpUntil ([&] { return ! shown (*window); }, quell::hosttest::windowBoundMs));
        EXPECT_TRUE (pumpUntil ([&] { return received (device, "/info"); }, settleBoundMs))
            << "the instance did not connect";
        // The plug-in's workers save what the device told them.
        EXPECT_TRUE (pumpUntil (
            [&]
            {
                return settings.getChildFile ("IP.txt").loadFileAsString() == juce::String (deviceAddresses[0]) &&
                       settings.getChildFile ("GuiSettings.txt").loadFileAsString().contains ("Serial = QM00004180;");
            },
            settleBoundMs))
            << settings.getChildFile ("IP.txt").loadFileAsString() << "\n"
            << settings.getChildFile ("GuiSettings.txt").loadFileAsString();
        EXPECT_TRUE (pumpUntil ([&] { return countOf (productName, "Delte my alert window done") == 1; },
                                quell::hosttest::windowBoundMs));
        close (0);
    }

    {
        SCOPED_TRACE ("Cancel");
        const auto window = ask();
        ASSERT_TRUE (window.has_value()) << "the window was never opened";
        ASSERT_TRUE (clickInWindow (*window, cancelInChoiceWindow));
        EXPECT_TRUE (pumpUntil ([&] { return ! shown (*window); }, quell::hosttest::windowBoundMs));
        EXPECT_TRUE (pumpUntil ([&] { return countOf (productName, "Delte my alert window done") == 2; },
                                quell::hosttest::windowBoundMs));
        // Not taken: the serial it knows stays.
        EXPECT_TRUE (settings.getChildFile ("GuiSettings.txt").loadFileAsString().contains ("Serial = QM00009999;"));
        close (0);
    }

    {
        SCOPED_TRACE ("closed while open");
        const auto window = ask();
        ASSERT_TRUE (window.has_value()) << "the window was never opened";

        // The window is no child of the editor and stays when the editor closes...
        std::cout << "[ close    ] editor in " << editor->close() << " ms" << std::endl;
        editor.reset();
        pumpMessages (500);
        EXPECT_TRUE (shown (*window)) << "the window went with the editor";

        // ...but not when its instance goes.
        instances[0].reset();
        EXPECT_TRUE (pumpUntil ([&] { return ! shown (*window); }, quell::hosttest::windowBoundMs))
            << "the window outlived its instance";
    }
}
} // namespace
