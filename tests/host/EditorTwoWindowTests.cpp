// Two instances of the built VST3 with their editors open side by side in our host, each
// on a page of its own, both redrawing all the time: the first on the stereo front panel
// while the host automates one of its parameters, the second on its connecting page with
// the spinner turning (the one device is the first instance's). A window must never show
// the other's paints as a page change of its own: every sample of the X server's pixels
// shows each window's own page.

#include "PluginArtefacts.h"
#include "DeviceEmulator.h"
#include "EditorOnScreen.h"
#include "EditorPageLooks.h"
#include "HostTestEnvironment.h"
#include "NetworkSandbox.h"
#include "ParameterWatch.h"
#include "PluginFolders.h"
#include "PluginLoader.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>

namespace
{
using quell::host::differenceFrom;
using quell::host::EditorPage;
using quell::host::nameOf;
using quell::host::shows;
using quell::hosttest::EditorOnScreen;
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

// Where each window moves while it is sampled: the automated knob, and the spinner.
const juce::Rectangle<int> outputKnobArea { 707, 44, 66, 66 };
const juce::Rectangle<int> spinnerArea { 360, 14, 160, 160 };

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

TEST (TwoEditorWindows, EachWindowShowsItsOwnPageWhileBothRedraw)
{
    REQUIRE_PRIVATE_NETWORK();
    quell::hosttest::makerFolder().deleteRecursively();

    const std::string address = "127.0.4.30";
    emulator::DeviceEmulator device (emulator::DeviceConfig::At (address, 4190));
    ASSERT_TRUE (device.Start()) << device.LastError();
    ASSERT_TRUE (quell::hosttest::saveDeviceAddress (address));

    quell::host::PluginLoader loader;
    juce::String error;
    const auto description = loader.findDescription (juce::File (QUELL_VST3_ARTEFACT), error);
    ASSERT_TRUE (description.has_value()) << error;

    // The first instance (the master) takes the device; the second finds none free and
    // keeps searching.
    auto first = loader.createInstance (*description, quell::hosttest::sampleRate, quell::hosttest::blockSize, error);
    ASSERT_NE (first, nullptr) << error;
    {
        // The device's first values reach the host as parameter changes.
        quell::host::ParameterWatch watch (*first);
        ASSERT_TRUE (pumpUntil ([&] { return ! watch.takeNew().empty(); }, settleBoundMs))
            << "the first instance never found the device";
    }
    auto second = loader.createInstance (*description, quell::hosttest::sampleRate, quell::hosttest::blockSize, error);
    ASSERT_NE (second, nullptr) << error;

    Window windows[] = { { "first", EditorPage::stereo, outputKnobArea },
                         { "second", EditorPage::connecting, spinnerArea } };
    windows[0].editor = std::make_unique<EditorOnScreen> (*first, juce::Point<int> (0, 0));
    windows[1].editor = std::make_unique<EditorOnScreen> (*second, juce::Point<int> (0, 300));

    for (auto& window : windows)
    {
        ASSERT_TRUE (window.editor->isOpen()) << "no editor, or no X display";
        ASSERT_TRUE (window.editor->waitUntilShown()) << "the " << window.label << " window never appeared";
    }

    for (auto& window : windows)
    {
        const auto shown = window.editor->waitForPicture (
            [&] (const juce::Image& image) { return shows (window.page, image); }, settleBoundMs);
        juce::String captureError;
        const auto last = window.editor->capture (captureError);
        if (last.isValid())
            saveShot (last, juce::String (window.label) + "-settled");
        ASSERT_TRUE (shown.has_value()) << "the " << window.label << " window never showed " << nameOf (window.page)
                                        << ": " << differenceFrom (window.page, last);
    }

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
    second.reset();
    first.reset();
    quell::hosttest::makerFolder().deleteRecursively();
}
} // namespace
