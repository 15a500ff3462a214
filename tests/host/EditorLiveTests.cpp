// The editor following the device and the user, end to end: the built plug-in in our
// host's window, an emulated device over real sockets, a person's input through the X
// server (xdotool), and what the window shows read back from the X server's pixels.
// Every test runs under a virtual X server of its own (HostTestMain); the shots go to
// the test's folder for a person to look at. Window geometry at the default Size 0.1:
// a length k of the unscaled editor is int(1.1 k) pixels.

#include "PluginArtefacts.h"
#include "AddressPage.h"
#include "DeviceEmulator.h"
#include "EditorOnScreen.h"
#include "HostTestEnvironment.h"
#include "NetworkSandbox.h"
#include "ParameterWatch.h"
#include "PluginFolders.h"
#include "PluginLoader.h"
#include "XInput.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace
{
using quell::host::differsIn;
using quell::hosttest::addressFields;
using quell::hosttest::clickAt;
using quell::hosttest::dragFrom;
using quell::hosttest::EditorOnScreen;
using quell::hosttest::okButton;
using quell::hosttest::pumpMessages;
using quell::hosttest::pumpUntil;
using quell::hosttest::saveShot;
using quell::hosttest::typeInto;

// Generous: the sanitizer builds are many times slower.
constexpr int deviceBoundMs = 60000;

// Where things are on the window.
const juce::Rectangle<int> outputKnobArea { 707, 44, 66, 66 }; // knob 3, Output L
const juce::Point<int> inputKnobCentre { 139, 77 };            // knob 0, Input L
const juce::Rectangle<int> meterArea { 355, 30, 169, 97 };
const juce::Rectangle<int> ledArea { 477, 114, 40, 11 }; // IN and OUT of row 1
const juce::Rectangle<int> addressMessageArea { 264, 154, 385, 55 };

// The white page with the address fields: shown when no device answers or the link is lost.
bool showsAddressPage (const juce::Image& image)
{
    return image.getBounds() == juce::Rectangle<int> (880, 240) && image.getPixelAt (10, 120).getBrightness() > 0.9f &&
           image.getPixelAt (okButton.x - 22, okButton.y - 7).getBrightness() < 0.2f; // the button's black face
}

// The paths of the knob requests that reached the device.
std::vector<std::string> knobRequests (const emulator::DeviceEmulator& device)
{
    std::vector<std::string> paths;
    for (const auto& request : device.Requests())
        if (request.rfind ("GET /knob?", 0) == 0)
            paths.push_back (request.substr (4, request.find (' ', 4) - 4));
    return paths;
}

class EditorLiveTest : public testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        quell::hosttest::makerFolder().deleteRecursively();
    }

    void TearDown() override
    {
        editor.reset();
        watch.reset();
        instance.reset();
        quell::hosttest::makerFolder().deleteRecursively();
    }

    void loadAndOpen (const char* artefact)
    {
        juce::String error;
        instance = loader.load (juce::File (artefact), quell::hosttest::sampleRate, quell::hosttest::blockSize, error);
        ASSERT_NE (instance, nullptr) << error;
        watch = std::make_unique<quell::host::ParameterWatch> (*instance);
        editor = std::make_unique<EditorOnScreen> (*instance);
        ASSERT_TRUE (editor->isOpen()) << "no editor, or no X display";
        ASSERT_TRUE (editor->waitUntilShown()) << "the window never appeared on the X server";
    }

    juce::Image frontPanel (const char* what)
    {
        const auto shown = editor->waitForFrontPanel (deviceBoundMs);
        EXPECT_TRUE (shown.has_value()) << "the front panel never showed " << what;
        return shown.value_or (juce::Image());
    }

    juce::Image addressPage (const char* what)
    {
        const auto shown = editor->waitForPicture (showsAddressPage, deviceBoundMs);
        EXPECT_TRUE (shown.has_value()) << "the address page never showed " << what;
        return shown.value_or (juce::Image());
    }

    // Replaces the text of each address field, as a person types it.
    void typeAddress (const std::array<const char*, 4>& octets)
    {
        for (size_t i = 0; i < octets.size(); ++i)
            ASSERT_TRUE (typeInto (*editor, addressFields[i], octets[i])) << "xdotool failed";
    }

    quell::host::PluginLoader loader;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<quell::host::ParameterWatch> watch;
    std::unique_ptr<EditorOnScreen> editor;
};

TEST_F (EditorLiveTest, TheDevicesPanelMeterAndClipShowAndAKnobTheUserDragsReachesHostAndDevice)
{
    emulator::DeviceEmulator device (emulator::DeviceConfig::At ("127.0.4.20", 4180));
    ASSERT_TRUE (device.Start()) << device.LastError();
    ASSERT_TRUE (quell::hosttest::saveDeviceAddress ("127.0.4.20"));
    ASSERT_NO_FATAL_FAILURE (loadAndOpen (QUELL_VST3_ARTEFACT));

    ASSERT_TRUE (frontPanel ("after the device answered").isValid());
    const auto before = editor->waitForRestingPicture();
    saveShot (before.image, "before");

    // Output L turned on the device's panel, the meter low, IN red and OUT amber.
    device.TurnOnPanel (3, 15);
    device.SetComp (-15000, -15000); // in thousandths of a dB
    device.SetClip (0b01001000);

    const auto after = editor->waitForPicture (
        [&] (const juce::Image& image)
        {
            return differsIn (image, before.image, outputKnobArea) && differsIn (image, before.image, meterArea) &&
                   differsIn (image, before.image, ledArea);
        },
        deviceBoundMs);
    const auto shown = after.value_or (editor->waitForRestingPicture().image);
    saveShot (shown, "after");
    ASSERT_TRUE (after.has_value()) << "did not follow the device: knob "
                                    << differsIn (shown, before.image, outputKnobArea) << ", needle "
                                    << differsIn (shown, before.image, meterArea) << ", LEDs "
                                    << differsIn (shown, before.image, ledArea);
    EXPECT_TRUE (pumpUntil ([&] { return watch->heard (3, 0.875f, 0.01f); }, deviceBoundMs))
        << "the host never heard Output L at +15 dB";

    // Input L dragged upwards with the mouse.
    const float inputBefore = instance->getParameters()[0]->getValue();
    device.ClearRequests();
    watch->takeNew();
    ASSERT_TRUE (dragFrom (*editor, inputKnobCentre, inputKnobCentre.translated (0, -50))) << "xdotool failed";

    EXPECT_TRUE (pumpUntil (
        [&]
        {
            for (const auto& change : watch->changes())
                if (change.index == 0 && change.value > inputBefore + 0.01f)
                    return true;
            return false;
        },
        deviceBoundMs))
        << "the host never heard Input L move up";
    EXPECT_TRUE (pumpUntil (
        [&]
        {
            for (const auto& path : knobRequests (device))
                if (path.rfind ("/knob?2/", 0) == 0)
                    return true;
            return false;
        },
        deviceBoundMs))
        << "the device never got Input L (control 2); it got " << testing::PrintToString (knobRequests (device));
    saveShot (editor->waitForRestingPicture().image, "dragged");
}

TEST_F (EditorLiveTest, TheTypedAddressIsCheckedThenConnectsAndOkReconnectsAfterALostLink)
{
    // Nothing saved, and nothing the discovery finds in the test's namespace.
    emulator::DeviceEmulator device (emulator::DeviceConfig::At ("127.0.4.21", 4181));
    ASSERT_TRUE (device.Start()) << device.LastError();
    ASSERT_NO_FATAL_FAILURE (loadAndOpen (QUELL_VST3_ARTEFACT));

    const auto empty = addressPage ("without a device");
    ASSERT_TRUE (empty.isValid());
    saveShot (empty, "address-page");

    // A leading zero: nothing goes out, and the page says why.
    ASSERT_NO_FATAL_FAILURE (typeAddress ({ "127", "0", "4", "021" }));
    const auto typed = editor->waitForRestingPicture().image;
    saveShot (typed, "malformed-typed");
    device.ClearRequests();
    ASSERT_TRUE (clickAt (*editor, okButton));
    const auto refused =
        editor->waitForPicture ([&] (const juce::Image& image)
                                { return showsAddressPage (image) && differsIn (image, typed, addressMessageArea); });
    ASSERT_TRUE (refused.has_value()) << "the page never said that the address is malformed";
    saveShot (*refused, "malformed-refused");
    pumpMessages (1000);
    EXPECT_TRUE (device.Requests().empty()) << "a malformed address reached the device";

    // The right address connects.
    ASSERT_NO_FATAL_FAILURE (typeAddress ({ "127", "0", "4", "21" }));
    ASSERT_TRUE (clickAt (*editor, okButton));
    const auto connected = frontPanel ("after Ok");
    ASSERT_TRUE (connected.isValid());
    saveShot (connected, "connected");
    EXPECT_TRUE (pumpUntil ([&] { return ! watch->takeNew().empty(); }, deviceBoundMs));

    // The device falls silent and closes port 80: the address page comes back.
    device.SetStateFault (emulator::StateFault::silence);
    device.SetHttpFault (emulator::HttpFault::noListener);
    const auto lost = addressPage ("after the link was lost");
    ASSERT_TRUE (lost.isValid());
    saveShot (lost, "lost-link");

    // The device is back; "Ok" with the address still in the fields reconnects.
    device.SetHttpFault (emulator::HttpFault::none);
    device.SetStateFault (emulator::StateFault::none);
    ASSERT_TRUE (clickAt (*editor, okButton));
    const auto again = frontPanel ("after the device came back");
    ASSERT_TRUE (again.isValid());
    saveShot (again, "reconnected");
}

TEST_F (EditorLiveTest, ClosingTheWindowWhileTheSearchRunsReturnsAndTheInstanceEndsTheSearch)
{
    // Takes the request and never answers: the search waits the whole receive limit (3 s).
    emulator::DeviceEmulator silent (emulator::DeviceConfig::At ("127.0.4.22", 4182));
    ASSERT_TRUE (silent.Start()) << silent.LastError();
    silent.SetHttpFault (emulator::HttpFault::acceptNeverAnswer);
    ASSERT_NO_FATAL_FAILURE (loadAndOpen (QUELL_VST3_ARTEFACT));
    ASSERT_TRUE (addressPage ("without a device").isValid());

    ASSERT_NO_FATAL_FAILURE (typeAddress ({ "127", "0", "4", "22" }));
    ASSERT_TRUE (clickAt (*editor, okButton));
    ASSERT_TRUE (
        pumpUntil ([&] { return ! silent.Requests().empty() && silent.OpenHttpConnections() > 0; }, deviceBoundMs))
        << "the search never reached the typed address";

    std::cout << "[ close    ] " << editor->close() << " ms while the search runs" << std::endl;
    // A close that waited for the search would have returned only once the search had let
    // go of the device's connection.
    EXPECT_GT (silent.OpenHttpConnections(), 0) << "the close waited for the search";
    editor.reset();
    EXPECT_EQ (instance->getActiveEditor(), nullptr);

    // The search goes on without the editor; the instance's end stops and awaits it, so its
    // connection is closed once the instance is gone.
    pumpMessages (200);
    watch.reset();
    instance.reset();
    EXPECT_TRUE (pumpUntil ([&] { return silent.OpenHttpConnections() == 0; }, deviceBoundMs))
        << "the search held the device after its instance was gone";
}
} // namespace
