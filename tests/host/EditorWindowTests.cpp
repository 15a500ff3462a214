// The plug-in's editor in our host's window, read back from the X server's pixels: it
// opens at its size in both formats, the window follows the editor, the editor goes
// when the window closes, the "Size" setting sizes it, and its pages can be shot.
// Every test runs under a virtual X server of its own (HostTestMain).

#include "PluginArtefacts.h"
#include "AddressPage.h"
#include "DeviceEmulator.h"
#include "EditorOnScreen.h"
#include "EditorPageLooks.h"
#include "HostTestEnvironment.h"
#include "NetworkSandbox.h"
#include "PluginFolders.h"
#include "PluginLoader.h"
#include "XInput.h"

#include <gtest/gtest.h>

#include <iostream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>

namespace
{
using quell::host::differenceFrom;
using quell::host::EditorPage;
using quell::host::isOneColour;
using quell::host::nameOf;
using quell::host::shows;
using quell::hosttest::addressFields;
using quell::hosttest::clickAt;
using quell::hosttest::EditorOnScreen;
using quell::hosttest::okButton;
using quell::hosttest::pumpUntil;
using quell::hosttest::saveShot;
using quell::hosttest::typeInto;

using quell::hosttest::FormatCase;

using quell::hosttest::formatName;
using quell::hosttest::formats;

juce::String sizeText (juce::Rectangle<int> area)
{
    return juce::String (area.getWidth()) + "x" + juce::String (area.getHeight());
}

class EditorWindowTest : public testing::TestWithParam<FormatCase>
{
protected:
    void SetUp() override { REQUIRE_PRIVATE_NETWORK(); }

    void TearDown() override
    {
        editor.reset();
        instance.reset();
        quell::hosttest::makerFolder().deleteRecursively();
    }

    void load()
    {
        juce::String error;
        instance = loader.load (juce::File (GetParam().artefact), quell::hosttest::sampleRate,
                                quell::hosttest::blockSize, error);
        ASSERT_NE (instance, nullptr) << error;
    }

    void openEditor()
    {
        editor = std::make_unique<EditorOnScreen> (*instance);
        ASSERT_TRUE (editor->isOpen()) << "no editor, or no X display";
        ASSERT_TRUE (editor->waitUntilShown()) << "the window never appeared on the X server";
    }

    quell::host::PluginLoader loader;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<EditorOnScreen> editor;
};

TEST_P (EditorWindowTest, ShowsTheEditorInAWindowOfItsSizeAndDeletesItOnClose)
{
    ASSERT_NO_FATAL_FAILURE (load());
    ASSERT_NO_FATAL_FAILURE (openEditor());
    ASSERT_TRUE (editor->waitUntilEditorSized())
        << "window " << editor->shownArea()->toString().toStdString() << ", editor "
        << editor->getEditor()->getBounds().toString().toStdString();

    // The plug-in draws from its own timers: the first picture may still be the host's
    // black behind it.
    const auto shot = editor->waitForPicture ([] (const juce::Image& image) { return ! isOneColour (image); });
    ASSERT_TRUE (shot.has_value()) << "the window never showed more than one colour";
    saveShot (*shot, "editor");

    EXPECT_EQ (shot->getBounds(), editor->getEditor()->getLocalBounds());

    EXPECT_FALSE (isOneColour (*shot)) << "the editor's window shows one flat colour";

    const auto xWindow = editor->getWindow().nativeWindow();
    const auto& pixels = editor->getPixels();
    const auto closeMs = editor->close();
    std::cout << "[ close    ] " << closeMs << " ms" << std::endl;

    EXPECT_EQ (instance->getActiveEditor(), nullptr) << "the instance still has an editor";
    EXPECT_TRUE (pumpUntil ([&] { return ! pixels.shownArea (xWindow).has_value(); }, 5000))
        << "the window is still on the screen";
}

TEST_P (EditorWindowTest, WindowFollowsTheEditorsSize)
{
    ASSERT_NO_FATAL_FAILURE (load());
    ASSERT_NO_FATAL_FAILURE (openEditor());
    ASSERT_TRUE (editor->waitUntilEditorSized());

    auto* content = editor->getEditor();

    for (const auto change : { juce::Point<int> (37, 11), juce::Point<int> (-20, -7) })
    {
        const auto wanted =
            content->getLocalBounds().withSize (content->getWidth() + change.x, content->getHeight() + change.y);
        content->setSize (wanted.getWidth(), wanted.getHeight());

        EXPECT_TRUE (
            pumpUntil ([&] { return editor->shownArea().value_or (juce::Rectangle<int>()).withZeroOrigin() == wanted; },
                       quell::hosttest::windowBoundMs))
            << "the window is " << sizeText (editor->shownArea().value_or (juce::Rectangle<int>())) << ", not "
            << sizeText (wanted);

        juce::String error;
        const auto shot = editor->capture (error);
        ASSERT_TRUE (shot.isValid()) << error;
        EXPECT_EQ (shot.getBounds(), wanted);
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, EditorWindowTest, testing::ValuesIn (formats), formatName);

// The window's size follows the "Size" setting s of the GUI settings: int(800 s + 800)
// by int(219 s + 219) on the front panel.
struct SizeCase
{
    const char* label;
    const char* setting;
    int width, height;
};

const SizeCase sizes[] = {
    { "Size0", "0", 800, 219 },
    { "Size0_1", "0.1", 880, 240 },
    { "Size5", "5", 4800, 1314 },
};

void PrintTo (const SizeCase& size, std::ostream* out) { *out << "Size " << size.setting; }

class EditorSizeTest : public testing::TestWithParam<std::tuple<FormatCase, SizeCase>>
{
};

std::string sizeCaseName (const testing::TestParamInfo<std::tuple<FormatCase, SizeCase>>& info)
{
    return std::string (std::get<0> (info.param).label) + "_" + std::get<1> (info.param).label;
}

// Written before the instance loads, where the first instance (the master) reads it.
bool saveGuiSize (const char* size)
{
    const auto folder = quell::hosttest::masterSettingsFolder();
    return folder.createDirectory().wasOk() &&
           folder.getChildFile ("GuiSettings.txt")
               .replaceWithText ("Size = " + juce::String (size) +
                                 ";\r\nKnob Resolution = 0;\r\nSerial = ;\r\nFPS = 30;\r\nZeroPreset = 1;\r\n"
                                 "MonoMode = 0;\r\n");
}

TEST_P (EditorSizeTest, WindowTakesTheSizeOfTheSizeSetting)
{
    REQUIRE_PRIVATE_NETWORK();
    const auto& [format, size] = GetParam();

    quell::hosttest::makerFolder().deleteRecursively();
    ASSERT_TRUE (saveGuiSize (size.setting));

    quell::host::PluginLoader loader;
    juce::String error;
    auto instance =
        loader.load (juce::File (format.artefact), quell::hosttest::sampleRate, quell::hosttest::blockSize, error);
    ASSERT_NE (instance, nullptr) << error;

    {
        EditorOnScreen editor (*instance);
        ASSERT_TRUE (editor.waitUntilShown());

        const juce::Rectangle<int> wanted (size.width, size.height);
        EXPECT_TRUE (
            pumpUntil ([&] { return editor.shownArea().value_or (juce::Rectangle<int>()).withZeroOrigin() == wanted; },
                       quell::hosttest::windowBoundMs))
            << "Size " << size.setting << ": the window is "
            << sizeText (editor.shownArea().value_or (juce::Rectangle<int>())) << ", not " << sizeText (wanted);

        // The shot waits for the editor's first page once the skin is in (white, where the
        // window is black while the skin loads), so a person can judge the layout at this size.
        const auto shot = editor.waitForPicture (
            [&] (const juce::Image& image) {
                return image.getBounds() == wanted && ! isOneColour (image) &&
                       image.getPixelAt (1, 1).getBrightness() > 0.9f;
            });
        ASSERT_TRUE (shot.has_value()) << "Size " << size.setting << ": nothing drawn";
        EXPECT_EQ (shot->getBounds(), wanted);
        saveShot (*shot, juce::String ("size-") + size.label);
    }

    instance.reset();
    quell::hosttest::makerFolder().deleteRecursively();
}

INSTANTIATE_TEST_SUITE_P (FormatsAndSizes, EditorSizeTest,
                          testing::Combine (testing::ValuesIn (formats), testing::ValuesIn (sizes)), sizeCaseName);

// A shot of a page: bring the plug-in into the state that shows it, wait until the window
// shows what only that page has (never a fixed sleep, never just "more than one colour":
// the loading state and a paint that drew nothing are pictures too), and save it for a
// person to look at.
class EditorPagesTest : public EditorWindowTest
{
protected:
    // Waits for the page, then for the picture to come to rest (or takes it as it is after
    // a while, when it keeps moving). The shot is that picture while it still shows the
    // page, otherwise the first one that showed it (the connecting page ends with its search).
    void shootPage (EditorPage page, const juce::String& name)
    {
        const auto shown = editor->waitForPicture ([page] (const juce::Image& image) { return shows (page, image); });
        if (! shown.has_value())
        {
            juce::String error;
            const auto last = editor->capture (error);
            if (last.isValid())
                saveShot (last, name + "-not-shown");
            FAIL() << name << ": the window never showed " << nameOf (page) << ": " << differenceFrom (page, last);
        }

        const auto rest = editor->waitForRestingPicture();
        const auto& picture = shows (page, rest.image) ? rest.image : *shown;
        saveShot (picture, name);

        if (! rest.rested)
            std::cout << "[ note     ] " << name << ": the picture kept changing" << std::endl;
    }
};

TEST_P (EditorPagesTest, ShotsOfTheAddressEntryWhenNoDeviceAnswersAndOfTheConnectingPageAfterOk)
{
    // An address where nothing answers: the search tries it, then looks on every
    // adapter, and ends without a device.
    ASSERT_TRUE (quell::hosttest::saveDeviceAddress ("127.0.4.6"));
    // Takes the requests to the typed address and never answers: the search that "Ok"
    // starts keeps the connecting page up for the whole receive limit.
    emulator::DeviceEmulator silent (emulator::DeviceConfig::At ("127.0.4.8", 4164));
    ASSERT_TRUE (silent.Start()) << silent.LastError();
    silent.SetHttpFault (emulator::HttpFault::acceptNeverAnswer);

    ASSERT_NO_FATAL_FAILURE (load());
    ASSERT_NO_FATAL_FAILURE (openEditor());
    ASSERT_NO_FATAL_FAILURE (shootPage (EditorPage::addressEntry, "address-entry"));

    const char* octets[] = { "127", "0", "4", "8" };
    for (size_t i = 0; i < std::size (octets); ++i)
        ASSERT_TRUE (typeInto (*editor, addressFields[i], octets[i])) << "xdotool failed";
    ASSERT_TRUE (clickAt (*editor, okButton)) << "xdotool failed";
    ASSERT_NO_FATAL_FAILURE (shootPage (EditorPage::connecting, "connecting"));
}

TEST_P (EditorPagesTest, ShotOfTheFrontPanelOnceTheDeviceAnswered)
{
    const std::string address = "127.0.4.5";
    emulator::DeviceEmulator device (emulator::DeviceConfig::At (address, 4160));
    ASSERT_TRUE (device.Start()) << device.LastError();
    ASSERT_TRUE (quell::hosttest::saveDeviceAddress (address));

    ASSERT_NO_FATAL_FAILURE (load());
    ASSERT_NO_FATAL_FAILURE (openEditor());
    ASSERT_NO_FATAL_FAILURE (shootPage (EditorPage::stereo, "front-panel"));
}

// The pages reached by the buttons at the top right, clicked with the mouse: "DualMono"
// doubles the height (481 rows at the default Size 0.1: 438' is truncated apart from
// 219'), "Presets" shows the preset browser in the single-row window.
TEST_P (EditorPagesTest, ShotsOfTheDualMonoAndPresetPagesReachedByTheirButtons)
{
    const std::string address = "127.0.4.7";
    emulator::DeviceEmulator device (emulator::DeviceConfig::At (address, 4162));
    ASSERT_TRUE (device.Start()) << device.LastError();
    ASSERT_TRUE (quell::hosttest::saveDeviceAddress (address));

    ASSERT_NO_FATAL_FAILURE (load());
    ASSERT_NO_FATAL_FAILURE (openEditor());
    // The buttons work only on the front panel.
    ASSERT_NO_FATAL_FAILURE (shootPage (EditorPage::stereo, "stereo"));

    // "DualMono" at (685', 7', 50', 15').
    ASSERT_TRUE (clickAt (*editor, { 780, 15 }));
    ASSERT_NO_FATAL_FAILURE (shootPage (EditorPage::dualMono, "dual-mono"));

    // "Presets" at (743', 7', 50', 15').
    ASSERT_TRUE (clickAt (*editor, { 844, 15 }));
    ASSERT_NO_FATAL_FAILURE (shootPage (EditorPage::presets, "presets"));
}

INSTANTIATE_TEST_SUITE_P (Formats, EditorPagesTest, testing::ValuesIn (formats), formatName);
} // namespace
