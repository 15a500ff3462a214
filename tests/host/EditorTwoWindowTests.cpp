// Two instances of the built VST3 with their editors open side by side in our host, each
// on a page of its own, both redrawing all the time: the first on the stereo front panel
// while the host automates one of its parameters, the second on its connecting page with
// the spinner turning. A window must never show the other's paints as a page change of
// its own: every sample of the X server's pixels shows each window's own page.
//
// The one device is the first instance's, so the second is offered none and shows the
// address page. There the user types an address where nothing answers and clicks Ok: the
// second instance searches by itself, tries the address until it gives up, and goes on
// to the discovery, on a veth network of the test's own where an emulated unit floods
// the discovery port, so that no pass of the discovery ends before its deadline. That
// search outlasts the sampling: it still runs when the instance goes, and the quit flag
// ends it.

#include "PluginArtefacts.h"
#include "AddressPage.h"
#include "DeviceEmulator.h"
#include "EditorOnScreen.h"
#include "EditorPageLooks.h"
#include "HostTestEnvironment.h"
#include "NetworkSandbox.h"
#include "ParameterWatch.h"
#include "PluginFolders.h"
#include "PluginLoader.h"
#include "VethPair.h"
#include "XInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
using quell::host::differenceFrom;
using quell::host::EditorPage;
using quell::host::nameOf;
using quell::host::shows;
using quell::hosttest::addressFields;
using quell::hosttest::EditorOnScreen;
using quell::hosttest::okButton;
using quell::hosttest::pumpMessages;
using quell::hosttest::pumpUntil;
using quell::hosttest::saveShot;

// Generous: the sanitizer builds are many times slower.
constexpr int settleBoundMs = 90000;
// Samples of both windows, a host step and a few of the plug-ins' frames apart: a few
// seconds of both windows redrawing.
constexpr int samples = 40;
constexpr int sampleGapMs = 100;
// "Output L", automated by the host.
constexpr int automatedParameter = 3;

const juce::String productName ("Quellmarindovastrel");

// The first instance's device, on loopback.
const std::string deviceAddress = "127.0.4.30";

// Another subnet and other names than the other veth tests. The discovery has a pass,
// as long as its deadline under the flood, for each of the four addresses that the two
// ends hold here; with the attempts at the silent address the search lasts well over
// twenty seconds, several times the sampling even under the sanitizers.
const std::string hostAddress = "10.84.0.1";
const std::string noisyUnitAddress = "10.84.0.2";
const std::vector<std::string> moreUnitAddresses { "10.84.0.3", "10.84.0.4" };
// On the test's network, but held by nobody: every attempt to reach it waits until the
// address resolution gives up.
const std::array<juce::String, 4> silentAddress { "10", "84", "0", "9" };

// Where each window moves while it is sampled: the automated knob, and the spinner.
const juce::Rectangle<int> outputKnobArea { 707, 44, 66, 66 };
const juce::Rectangle<int> spinnerArea { 360, 14, 160, 160 };

int countOf (const juce::String& text)
{
    const auto texts = quell::hosttest::loggedTexts (productName);
    return static_cast<int> (std::count (texts.begin(), texts.end(), text));
}

struct Window
{
    Window (const char* name, EditorPage shownPage, juce::Rectangle<int> moving)
        : label (name), page (shownPage), movingArea (moving)
    {
    }

    const char* label;
    EditorPage page;
    juce::Rectangle<int> movingArea;
    std::unique_ptr<EditorOnScreen> editor;
    int wrongSamples = 0;
    juce::String firstDifference;
    juce::Image firstSample;
    bool moved = false;
};

class TwoEditorWindows : public testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        quell::hosttest::makerFolder().deleteRecursively();

        juce::String error;
        description = loader.findDescription (juce::File (QUELL_VST3_ARTEFACT), error);
        ASSERT_TRUE (description.has_value()) << error;

        VethPair::Settings settings;
        settings.firstName = "qtest10";
        settings.secondName = "qtest11";
        settings.firstAddress = hostAddress;
        settings.secondAddress = noisyUnitAddress;
        settings.moreSecondAddresses = moreUnitAddresses;
        veth = std::make_unique<VethPair> (settings);
        if (! veth->Available())
            GTEST_SKIP() << veth->Why();

        // The unit learns its broadcast address when it starts, so after the veth. It never
        // answers a greeting: all a search hears from it is the noise it floods the
        // discovery port with once the user searches.
        noisyUnit = std::make_unique<emulator::DeviceEmulator> (emulator::DeviceConfig::At (noisyUnitAddress, 4191));
        noisyUnit->SetDiscoveryFault (emulator::DiscoveryFault::noReply);
        ASSERT_TRUE (noisyUnit->Start()) << noisyUnit->LastError();

        device = std::make_unique<emulator::DeviceEmulator> (emulator::DeviceConfig::At (deviceAddress, 4190));
        ASSERT_TRUE (device->Start()) << device->LastError();
        ASSERT_TRUE (quell::hosttest::saveDeviceAddress (deviceAddress));
    }

    void TearDown() override
    {
        for (auto& window : windows)
            window.editor.reset();
        second.reset();
        first.reset();
        if (noisyUnit != nullptr)
            noisyUnit->StopDiscoveryFlood();
        noisyUnit.reset();
        device.reset();
        veth.reset();
        quell::hosttest::makerFolder().deleteRecursively();
    }

    std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        juce::String error;
        auto instance =
            loader.createInstance (*description, quell::hosttest::sampleRate, quell::hosttest::blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    void expectPage (Window& window, EditorPage page, const juce::String& shotName)
    {
        const auto shown = window.editor->waitForPicture (
            [page] (const juce::Image& image) { return shows (page, image); }, settleBoundMs);
        juce::String captureError;
        const auto last = window.editor->capture (captureError);
        if (last.isValid())
            saveShot (last, juce::String (window.label) + "-" + shotName);
        ASSERT_TRUE (shown.has_value()) << "the " << window.label << " window never showed " << nameOf (page) << ": "
                                        << differenceFrom (page, last);
    }

    // Types the silent address into the second window's fields and clicks Ok, all by real
    // X input.
    void searchTheSilentAddress()
    {
        auto& editor = *windows[1].editor;
        for (size_t field = 0; field < silentAddress.size(); ++field)
            ASSERT_TRUE (quell::hosttest::typeInto (editor, addressFields[field], silentAddress[field]))
                << "xdotool failed, or the keyboard never came to the plug-in's window";

        juce::String captureError;
        const auto typed = editor.capture (captureError);
        if (typed.isValid())
            saveShot (typed, "second-typed");
        ASSERT_TRUE (quell::hosttest::clickAt (editor, okButton)) << "xdotool failed";
    }

    quell::host::PluginLoader loader;
    std::optional<juce::PluginDescription> description;
    std::unique_ptr<VethPair> veth;
    std::unique_ptr<emulator::DeviceEmulator> noisyUnit;
    std::unique_ptr<emulator::DeviceEmulator> device;
    std::unique_ptr<juce::AudioPluginInstance> first;
    std::unique_ptr<juce::AudioPluginInstance> second;
    Window windows[2] = { { "first", EditorPage::stereo, outputKnobArea },
                          { "second", EditorPage::connecting, spinnerArea } };
};

TEST_F (TwoEditorWindows, EachWindowShowsItsOwnPageWhileBothRedraw)
{
    // The first instance (the master) takes the device; the second is offered none.
    first = createInstance();
    ASSERT_NE (first, nullptr);
    {
        // The device's first values reach the host as parameter changes.
        quell::host::ParameterWatch watch (*first);
        ASSERT_TRUE (pumpUntil ([&] { return ! watch.takeNew().empty(); }, settleBoundMs))
            << "the first instance never found the device";
    }
    second = createInstance();
    ASSERT_NE (second, nullptr);

    windows[0].editor = std::make_unique<EditorOnScreen> (*first, juce::Point<int> (0, 0));
    windows[1].editor = std::make_unique<EditorOnScreen> (*second, juce::Point<int> (0, 300));
    for (auto& window : windows)
    {
        ASSERT_TRUE (window.editor->isOpen()) << "no editor, or no X display";
        ASSERT_TRUE (window.editor->waitUntilShown()) << "the " << window.label << " window never appeared";
    }

    ASSERT_NO_FATAL_FAILURE (expectPage (windows[0], windows[0].page, "settled"));
    ASSERT_NO_FATAL_FAILURE (expectPage (windows[1], EditorPage::addressEntry, "offered-nothing"));
    // Only now: the first instance's network scan, which the second's offer waited for,
    // would otherwise have run into the noise too and lasted as long as a search.
    ASSERT_TRUE (noisyUnit->StartDiscoveryFlood (hostAddress)) << noisyUnit->LastError();
    ASSERT_NO_FATAL_FAILURE (searchTheSilentAddress());
    ASSERT_NO_FATAL_FAILURE (expectPage (windows[1], windows[1].page, "settled"));

    auto& parameter = *first->getParameters()[automatedParameter];
    for (int sample = 0; sample < samples; ++sample)
    {
        // A slow sweep up and down, as automation moves a knob.
        const float value = 0.2f + 0.6f * static_cast<float> (sample % 10) / 10.0f;
        parameter.setValueNotifyingHost (value);
        pumpMessages (sampleGapMs);

        for (auto& window : windows)
        {
            juce::String captureError;
            const auto picture = window.editor->capture (captureError);
            ASSERT_TRUE (picture.isValid()) << captureError;
            if (! window.firstSample.isValid())
                window.firstSample = picture;
            if (sample == samples - 1)
                saveShot (picture, juce::String (window.label) + "-last-sample");
            window.moved = window.moved || quell::host::differsIn (picture, window.firstSample, window.movingArea);

            const auto difference = differenceFrom (window.page, picture);
            if (difference.isEmpty())
                continue;

            if (window.wrongSamples++ == 0)
            {
                window.firstDifference = difference;
                saveShot (picture, juce::String (window.label) + "-wrong");
            }
        }
    }

    for (const auto& window : windows)
        EXPECT_EQ (window.wrongSamples, 0)
            << "the " << window.label << " window did not show " << nameOf (window.page) << " in "
            << window.wrongSamples << " of " << samples << " samples; first: " << window.firstDifference;

    // Otherwise nothing was tested: the fault shows only while both windows redraw.
    for (const auto& window : windows)
        EXPECT_TRUE (window.moved) << "the " << window.label << " window did not redraw while it was sampled";

    for (auto& window : windows)
        window.editor.reset();

    // The second window's connecting page was the search's for the whole sampling only if
    // the search still runs now; the quit flag ends it at once.
    const auto closing = juce::Time::getMillisecondCounterHiRes();
    second.reset();
    std::cout << "[ close    ] second instance in " << juce::Time::getMillisecondCounterHiRes() - closing << " ms"
              << std::endl;
    EXPECT_EQ (countOf ("DeviceFinderForceQuit"), 1) << "the second instance's search had ended before it was closed";
}
} // namespace
