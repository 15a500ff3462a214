// Typing goes where the user clicks: the address fields typed into by clicking each of
// them, Return in each, Tab from a clicked field, and Ok, by real X input whose keys go
// where the X server's keyboard focus is. Every case runs on a bare X server and under a
// window manager (openbox), which moves the keyboard focus on its own at every click, as
// on every Linux desktop, in both formats. The preset page's fields and renames are
// typed the same way by tests/host/preset_browser_test.sh.

#include "PluginArtefacts.h"
#include "AddressPage.h"
#include "DeviceEmulator.h"
#include "EditorOnScreen.h"
#include "EditorPageLooks.h"
#include "HostTestEnvironment.h"
#include "NetworkSandbox.h"
#include "PluginFolders.h"
#include "PluginLoader.h"
#include "WindowManager.h"
#include "XInput.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <ostream>
#include <string>

namespace
{
using quell::host::differenceFrom;
using quell::host::EditorPage;
using quell::host::nameOf;
using quell::host::shows;
using quell::hosttest::addressFields;
using quell::hosttest::clickAt;
using quell::hosttest::EditorOnScreen;
using quell::hosttest::okButton;
using quell::hosttest::pressKeys;
using quell::hosttest::saveShot;
using quell::hosttest::typeText;
using quell::hosttest::waitForKeyboardInPlugin;

// Generous: the sanitizer builds are many times slower.
constexpr int deviceBoundMs = 60000;

struct DesktopCase
{
    const char* label;
    const char* artefact;
    bool windowManager;
};

void PrintTo (const DesktopCase& desktop, std::ostream* out) { *out << desktop.label; }

const DesktopCase desktops[] = { { "VST3", QUELL_VST3_ARTEFACT, false },
                                 { "VST3UnderWindowManager", QUELL_VST3_ARTEFACT, true },
                                 { "VST2", QUELL_VST2_ARTEFACT, false },
                                 { "VST2UnderWindowManager", QUELL_VST2_ARTEFACT, true } };

std::string desktopName (const testing::TestParamInfo<DesktopCase>& info) { return info.param.label; }

class EditorInputTest : public testing::TestWithParam<DesktopCase>
{
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        quell::hosttest::makerFolder().deleteRecursively();
        if (GetParam().windowManager)
        {
            windowManager = std::make_unique<WindowManager>();
            ASSERT_TRUE (windowManager->Running()) << windowManager->Error();
        }
    }

    void TearDown() override
    {
        editor.reset();
        instance.reset();
        windowManager.reset();
        quell::hosttest::makerFolder().deleteRecursively();
    }

    void loadAndOpen()
    {
        juce::String error;
        instance = loader.load (juce::File (GetParam().artefact), quell::hosttest::sampleRate,
                                quell::hosttest::blockSize, error);
        ASSERT_NE (instance, nullptr) << error;
        editor = std::make_unique<EditorOnScreen> (*instance);
        ASSERT_TRUE (editor->isOpen()) << "no editor, or no X display";
        ASSERT_TRUE (editor->waitUntilShown()) << "the window never appeared on the X server";
    }

    void expectPage (EditorPage page, const juce::String& when)
    {
        const auto shown =
            editor->waitForPicture ([page] (const juce::Image& image) { return shows (page, image); }, deviceBoundMs);
        if (shown.has_value())
            return;
        juce::String error;
        const auto last = editor->capture (error);
        if (last.isValid())
            saveShot (last, "not-shown-" + when.replaceCharacter (' ', '-'));
        FAIL() << nameOf (page) << " never showed " << when << ": " << differenceFrom (page, last);
    }

    // A click into the field, then the keys as a person types them.
    void clickAndType (int field, const juce::String& text)
    {
        ASSERT_TRUE (clickAt (*editor, addressFields[field])) << "xdotool failed";
        ASSERT_TRUE (waitForKeyboardInPlugin (*editor)) << "the keyboard never came to the plug-in's window";
        ASSERT_TRUE (pressKeys ("ctrl+a") && typeText (text)) << "xdotool failed";
    }

    quell::host::PluginLoader loader;
    std::unique_ptr<WindowManager> windowManager;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<EditorOnScreen> editor;
};

TEST_P (EditorInputTest, EachClickedAddressFieldTakesTheTypingReturnChangesNothingAndOkFindsTheTypedDevice)
{
    // Nothing saved, and nothing the discovery finds in the test's namespace: the address
    // page shows. Only the typed address reaches the device.
    emulator::DeviceEmulator device (emulator::DeviceConfig::At ("127.0.4.40", 4200));
    ASSERT_TRUE (device.Start()) << device.LastError();
    ASSERT_NO_FATAL_FAILURE (loadAndOpen());
    ASSERT_NO_FATAL_FAILURE (expectPage (EditorPage::addressEntry, "without a device"));

    // Out of their order, so that only the clicks can put each octet in its field; Return
    // in a field leaves the page and the text as they are.
    const std::array<std::pair<int, const char*>, 3> clicked { { { 2, "4" }, { 0, "127" }, { 3, "40" } } };
    for (const auto& [field, octet] : clicked)
    {
        ASSERT_NO_FATAL_FAILURE (clickAndType (field, octet));
        ASSERT_TRUE (pressKeys ("Return"));
        ASSERT_NO_FATAL_FAILURE (expectPage (EditorPage::addressEntry, "after Return in a field"));
    }

    // Tab moves the typing on from a clicked field.
    ASSERT_NO_FATAL_FAILURE (clickAndType (0, "127"));
    ASSERT_TRUE (pressKeys ("Tab") && typeText ("0"));
    ASSERT_TRUE (pressKeys ("Return"));
    saveShot (editor->waitForRestingPicture().image, "typed");

    ASSERT_TRUE (clickAt (*editor, okButton)) << "xdotool failed";
    ASSERT_NO_FATAL_FAILURE (expectPage (EditorPage::stereo, "after Ok"));
    saveShot (editor->waitForRestingPicture().image, "connected");
    EXPECT_EQ (quell::hosttest::masterSettingsFolder().getChildFile ("IP.txt").loadFileAsString(), "127.0.4.40");
}

INSTANTIATE_TEST_SUITE_P (Desktops, EditorInputTest, testing::ValuesIn (desktops), desktopName);
} // namespace
