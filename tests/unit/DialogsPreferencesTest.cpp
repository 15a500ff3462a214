// The preferences pages without a window: every control writes the shared state with its
// request flag, the settings file where it belongs, and nothing the file or the device
// cannot take.

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <tuple>

#include "MessagePump.h"
#include "PresetTestSupport.h"
#include "TempFolders.h"
#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
#include "dialogs/Settings_Pages.h"
#include "editor/MenuImageComponent.h"

namespace
{
constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
constexpr auto infinity = std::numeric_limits<float>::infinity();

// Fixture over a temporary folder. It holds one GlobalSettings and the GlobalData built on it, and
// reads the settings file of instance "1" back as bytes so tests can search its text.
class Preferences : public TempFoldersTest
{
protected:
    // Every test starts with isMaster raised, before any page or setter is touched.
    void SetUp() override { data.isMaster = true; }

    juce::File SettingsFile() const { return folders.InstanceFolder ("1").getChildFile ("GuiSettings.txt"); }
    std::string SettingsText() const { return ReadBytes (SettingsFile()); }

    // Lets the sliders' deferred notifications of opening run.
    static void Settle() { ASSERT_TRUE (PresetTestSupport::PumpPostedMessages()); }

    // Resets the state between cases. It clears the seven request flags and deletes the settings
    // file, so any flag or file seen afterwards can only come from the call under test.
    void LowerFlags()
    {
        for (auto* flag : { &data.sizeChanged, &data.brightnessChanged, &data.balanceChanged, &data.meterFaceChanged,
                            &data.knobResolutionChanged, &data.autoGainChanged, &data.highGainChanged })
            *flag = false;
        SettingsFile().deleteFile();
    }

    GlobalSettings settings;
    GlobalData data { settings };
};

TEST_F (Preferences, SharedStateTakesOnlyValuesTheFileAndTheDeviceCanHold)
{
    // One row per setter call, giving whether the value is taken, whether taking it writes the
    // settings file, and which request flag it must raise. The rows bracket each range: size 0 to
    // 5 and meter face 1 to 21. Balance -3 to 3 is accepted and 3.5 is not. NaN and infinities are
    // rejected for every setter tried. Balance, brightness and the meter face raise their request
    // but never write the file.
    const struct
    {
        const char* label;
        std::function<bool (GlobalData&)> set;
        bool accepted;
        bool saves;
        // Member pointer to the case's flag inside GlobalData, read below through data.*c.flag.
        GlobalData::Flag GlobalData::*flag;
    } cases[] = {
        { "size 0", [] (GlobalData& d) { return d.SetSize (0.0f); }, true, true, &GlobalData::sizeChanged },
        { "size 2.5", [] (GlobalData& d) { return d.SetSize (2.5f); }, true, true, &GlobalData::sizeChanged },
        { "size 5", [] (GlobalData& d) { return d.SetSize (5.0f); }, true, true, &GlobalData::sizeChanged },
        { "size -0.1", [] (GlobalData& d) { return d.SetSize (-0.1f); }, false, false, &GlobalData::sizeChanged },
        { "size 5.01", [] (GlobalData& d) { return d.SetSize (5.01f); }, false, false, &GlobalData::sizeChanged },
        { "size nan", [] (GlobalData& d) { return d.SetSize (nan); }, false, false, &GlobalData::sizeChanged },
        { "size inf", [] (GlobalData& d) { return d.SetSize (infinity); }, false, false, &GlobalData::sizeChanged },
        { "resolution 250", [] (GlobalData& d) { return d.SetKnobResolution (250.0f); }, true, true,
          &GlobalData::knobResolutionChanged },
        { "resolution nan", [] (GlobalData& d) { return d.SetKnobResolution (nan); }, false, false,
          &GlobalData::knobResolutionChanged },
        { "balance -3", [] (GlobalData& d) { return d.SetBalance (-3.0f); }, true, false, &GlobalData::balanceChanged },
        { "balance 1.5", [] (GlobalData& d) { return d.SetBalance (1.5f); }, true, false, &GlobalData::balanceChanged },
        { "balance 3", [] (GlobalData& d) { return d.SetBalance (3.0f); }, true, false, &GlobalData::balanceChanged },
        { "balance 3.5", [] (GlobalData& d) { return d.SetBalance (3.5f); }, false, false,
          &GlobalData::balanceChanged },
        { "balance -inf", [] (GlobalData& d) { return d.SetBalance (-infinity); }, false, false,
          &GlobalData::balanceChanged },
        { "balance nan", [] (GlobalData& d) { return d.SetBalance (nan); }, false, false, &GlobalData::balanceChanged },
        { "brightness 55.7", [] (GlobalData& d) { return d.SetBrightness (55.7f); }, true, false,
          &GlobalData::brightnessChanged },
        { "brightness nan", [] (GlobalData& d) { return d.SetBrightness (nan); }, false, false,
          &GlobalData::brightnessChanged },
        { "brightness inf", [] (GlobalData& d) { return d.SetBrightness (infinity); }, false, false,
          &GlobalData::brightnessChanged },
        { "meter 1", [] (GlobalData& d) { return d.SetMeterFace (1); }, true, false, &GlobalData::meterFaceChanged },
        { "meter 21", [] (GlobalData& d) { return d.SetMeterFace (21); }, true, false, &GlobalData::meterFaceChanged },
        { "meter 0", [] (GlobalData& d) { return d.SetMeterFace (0); }, false, false, &GlobalData::meterFaceChanged },
        { "meter 22", [] (GlobalData& d) { return d.SetMeterFace (22); }, false, false, &GlobalData::meterFaceChanged },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        LowerFlags();
        // Snapshots of the file text and the five values, compared only when the call is refused,
        // so a refusal is shown to change nothing.
        const auto before = data.GuiSettingsText();
        const auto kept = std::make_tuple (data.guiSize.load(), data.knobResolution.load(), data.balance.load(),
                                           data.brightness.load(), data.meterFace.load());

        // The return value and the flag must agree: an accepted value raises its request and a
        // refused one leaves it down.
        EXPECT_EQ (c.set (data), c.accepted);
        EXPECT_EQ ((data.*c.flag).load(), c.accepted);
        // The file can exist only if this call wrote it, because LowerFlags deleted it first.
        EXPECT_EQ (SettingsFile().existsAsFile(), c.saves);
        if (! c.accepted)
        {
            EXPECT_EQ (data.GuiSettingsText(), before);
            EXPECT_EQ (std::make_tuple (data.guiSize.load(), data.knobResolution.load(), data.balance.load(),
                                        data.brightness.load(), data.meterFace.load()),
                       kept);
        }
    }
}

//==============================================================================
TEST_F (Preferences, DevicePageSendsBrightnessGainSwitchesAndTheMeterFace)
{
    // A reported range of 0 to 100 lets the brightness slider work; the next test covers a range
    // not yet reported.
    data.brightnessMin = 0.0f;
    data.brightnessMax = 100.0f;
    data.brightness = 40.0f;
    data.autoGain = true;

    Settings_Device page (&data);
    page.setSize (400, 190);
    EXPECT_TRUE (page.autoGainToggle.getToggleState());
    EXPECT_FALSE (page.highGainToggle.getToggleState());
    EXPECT_FALSE (data.autoGainChanged.load()) << "the toggles send nothing when the window opens";

    // Opening posts the sliders' notifications. Once they run, the request is up but the value is
    // still 40, so opening resends the stored level rather than a slider default.
    ASSERT_NO_FATAL_FAILURE (Settle());
    EXPECT_TRUE (GlobalData::Take (data.brightnessChanged)) << "opening sends the brightness again";
    EXPECT_EQ (data.brightness.load(), 40.0f);

    // Synchronous notification makes the slider write the shared state before setValue returns.
    page.brightnessSlider.setValue (73.0, juce::sendNotificationSync);
    EXPECT_TRUE (GlobalData::Take (data.brightnessChanged));
    EXPECT_EQ (data.brightness.load(), 73.0f);

    // A press raises the request even when the state equals the device's.
    page.autoGainToggle.triggerClick();
    ASSERT_NO_FATAL_FAILURE (Settle());
    // autoGain started true, so one click turns it off and raises its request. highGain started
    // false, so its click turns it on.
    EXPECT_TRUE (GlobalData::Take (data.autoGainChanged));
    EXPECT_FALSE (data.autoGain.load());
    page.highGainToggle.triggerClick();
    ASSERT_NO_FATAL_FAILURE (Settle());
    EXPECT_TRUE (GlobalData::Take (data.highGainChanged));
    EXPECT_TRUE (data.highGain.load());

    // The meter menu's answer: dismissed leaves the face; "Meter 21" takes 21.
    Settings_Device::PopUpMeterResult { &page }(0);
    EXPECT_EQ (data.meterFace.load(), 10);
    EXPECT_FALSE (data.meterFaceChanged.load());
    Settings_Device::PopUpMeterResult { &page }(21);
    EXPECT_EQ (data.meterFace.load(), 21);
    EXPECT_TRUE (GlobalData::Take (data.meterFaceChanged));
}

TEST_F (Preferences, BrightnessWaitsDisabledUntilTheDeviceToldItsRange)
{
    data.brightness = 40.0f; // range 0 to 0: nothing reported yet
    Settings_Device page (&data);
    ASSERT_NO_FATAL_FAILURE (Settle());

    // With minimum and maximum both 0 the slider must be disabled and still map its value to a
    // finite proportion; nothing is sent and the stored 40 stays.
    EXPECT_FALSE (page.brightnessSlider.isEnabled());
    EXPECT_TRUE (std::isfinite (page.brightnessSlider.valueToProportionOfLength (page.brightnessSlider.getValue())));
    EXPECT_FALSE (data.brightnessChanged.load());
    EXPECT_EQ (data.brightness.load(), 40.0f);
}

TEST_F (Preferences, MeterAnswerAfterItsPageHasGoneDoesNothing)
{
    // The answer object is made while the page lives and called after the page is destroyed. The
    // call must leave the face at 10 and raise no request.
    auto page = std::make_unique<Settings_Device> (&data);
    const Settings_Device::PopUpMeterResult late { page.get() };
    page.reset();
    late (5);
    EXPECT_EQ (data.meterFace.load(), 10);
    EXPECT_FALSE (data.meterFaceChanged.load());
}

TEST_F (Preferences, MeterMenuOffersTheTwentyOnePreviews)
{
    const auto menu = Settings_Device::BuildMeterMenu();
    int face = 0, separators = 0;

    // Walks the items in order. Each non-separator must be the next face, 1 to 21, with matching
    // ID, text "Meter N" and a MenuImageComponent preview. There are 20 separators in all.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
        {
            ++separators;
            continue;
        }
        ++face;
        SCOPED_TRACE (face);
        EXPECT_EQ (item.itemID, face);
        EXPECT_EQ (item.text, "Meter " + juce::String (face));
        auto* preview = dynamic_cast<MenuImageComponent*> (item.customComponent.get());
        ASSERT_NE (preview, nullptr);
        EXPECT_TRUE (preview->isTriggeredAutomatically());
    }

    EXPECT_EQ (face, 21);
    EXPECT_EQ (separators, 20);
}

TEST_F (Preferences, PluginPageSavesSizeResolutionAndTheEmptyPresetRule)
{
    // Stored before the page opens, so the slider must start at 250 and opening must not send it
    // back.
    data.knobResolution = 250.0f;
    Settings_Plugin page (&data);
    ASSERT_NO_FATAL_FAILURE (Settle());

    // The default size 0.1 differs from the slider's start: opening writes it back once.
    EXPECT_TRUE (GlobalData::Take (data.sizeChanged));
    EXPECT_NE (SettingsText().find ("Size = 0.1;\r\n"), std::string::npos) << SettingsText();
    EXPECT_EQ (page.resolutionSlider.getValue(), 250.0) << "shows the stored resolution";
    EXPECT_FALSE (data.knobResolutionChanged.load());

    // A whole size is written without decimals, "Size = 2;", and each entry line ends in CR LF.
    page.sizeSlider.setValue (2.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (data.guiSize.load(), 2.0f);
    EXPECT_TRUE (GlobalData::Take (data.sizeChanged));
    EXPECT_NE (SettingsText().find ("Size = 2;\r\n"), std::string::npos) << SettingsText();

    page.resolutionSlider.setValue (640.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (data.knobResolution.load(), 640.0f);
    EXPECT_TRUE (GlobalData::Take (data.knobResolutionChanged));
    EXPECT_NE (SettingsText().find ("Knob Resolution = 640;\r\n"), std::string::npos) << SettingsText();

    // The empty-preset toggle starts on. One click clears zeroPreset and writes "ZeroPreset = 0"
    // to the file at once.
    ASSERT_TRUE (page.emptyPresetToggle.getToggleState());
    page.emptyPresetToggle.triggerClick();
    ASSERT_NO_FATAL_FAILURE (Settle());
    EXPECT_FALSE (data.zeroPreset.load());
    EXPECT_NE (SettingsText().find ("ZeroPreset = 0;\r\n"), std::string::npos) << SettingsText();
}

TEST_F (Preferences, OpeningAtSizeZeroWritesNothing)
{
    // Size 0 equals the slider's start, so opening has nothing to write back: no flag and no file.
    data.guiSize = 0.0f;
    Settings_Plugin page (&data);
    ASSERT_NO_FATAL_FAILURE (Settle());
    EXPECT_FALSE (data.sizeChanged.load());
    EXPECT_FALSE (SettingsFile().exists());
}

TEST_F (Preferences, BalancePageSendsOnOpeningOnlyABalanceOtherThanZero)
{
    // Contrasts a balance of 0, which opening leaves unsent, with 1.5, which opening resends. The
    // flag is cleared before each page so the first pass cannot leak into the second.
    for (const float balance : { 0.0f, 1.5f })
    {
        SCOPED_TRACE (balance);
        data.balance = balance;
        data.balanceChanged = false;
        Settings_Balance page (&data);
        ASSERT_NO_FATAL_FAILURE (Settle());
        EXPECT_EQ (data.balanceChanged.load(), balance != 0.0f);
        EXPECT_EQ (data.balance.load(), balance);

        // After opening, a move to -2.5 is sent whatever the starting balance was.
        page.balanceSlider.setValue (-2.5, juce::sendNotificationSync);
        EXPECT_TRUE (GlobalData::Take (data.balanceChanged));
        EXPECT_EQ (data.balance.load(), -2.5f);
    }
}

TEST_F (Preferences, LabelsKeepTheirLineEnds)
{
    Settings_Device device (&data);
    Settings_Plugin plugin (&data);
    Settings_Balance balance (&data);

    // Device and plugin labels keep a trailing newline in their text; the balance labels have
    // none.
    const std::pair<juce::Label*, const char*> labels[] = {
        { &device.brightLabel, "bright\n" }, { &device.darkLabel, "dark\n" }, { &plugin.smallLabel, "small\n" },
        { &plugin.bigLabel, "big\n" },       { &plugin.highLabel, "high\n" }, { &plugin.lowLabel, "low\n" },
        { &balance.leftLabel, "L" },         { &balance.rightLabel, "R" },
    };
    for (const auto& [label, text] : labels)
        EXPECT_EQ (label->getText(), text);
}
} // namespace
