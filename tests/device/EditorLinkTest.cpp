// The editor of an instance that talks to an emulated device: the address typed on its
// address page, the hardware address it shows, the knobs it hands to the host, and its
// device search, which may outlive it. The test thread is the message thread and lets
// the instance's and the editor's timers run as the framework would.

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/GlobalData.h"
#include "core/QuellmarindovastrelProcessor.h"
#include "editor/AddressTexts.h"
#include "editor/EditorPages.h"
#include "editor/Knob.h"
#include "editor/QuellmarindovastrelEditor.h"
#include "emulator/DeviceEmulator.h"
#include "support/NetworkSandbox.h"
#include "unit/MessagePump.h"
#include "unit/TempFolders.h"

namespace
{
using Editor = QuellmarindovastrelEditor;
using MessagePump::PumpMessagesUntil;

const std::string deviceAddress = "127.0.3.2";
constexpr int statePort = 4131;
// Generous: the sanitizer builds are many times slower.
constexpr int boundMs = 60000;

class HostHears : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if (index == watched)
            heard = value;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    int watched = -1;
    std::atomic<float> heard { -1.0f };
};

class EditorLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        // No pictures: these tests look at what the editor does, not how it looks.
        Editor::SetSkinSourceForTests ({ [] (const std::string&) { return juce::Image(); },
                                         [] { return juce::Image(); },
                                         [] (const std::string&) { return juce::Image(); } });
        device = std::make_unique<emulator::DeviceEmulator> (emulator::DeviceConfig::At (deviceAddress, statePort));
        ASSERT_TRUE (device->Start()) << device->LastError();
    }

    void TearDown() override
    {
        editor.reset();
        if (processor != nullptr)
            processor->removeListener (&host);
        processor.reset();
        device.reset();
        Editor::SetSkinSourceForTests ({});
        LogDetail::ResetLogFileNameForTests();
    }

    // An instance with nothing saved: its own search finds no device (discovery reaches
    // nothing in the test's namespace), so the editor ends on the address page.
    void OpenOnTheAddressPage()
    {
        processor = std::make_unique<QuellmarindovastrelProcessor>();
        processor->addListener (&host);
        processor->prepareToPlay (48000.0, 512);
        editor.reset (static_cast<Editor*> (processor->createEditor()));
        ASSERT_TRUE (PumpMessagesUntil ([this] { return editor->GetPage() == EditorPages::addressEntry; }, boundMs))
            << "page " << editor->GetPage();
    }

    GlobalData& Data() const { return processor->GetGlobalData(); }

    juce::Component& Child (const juce::String& id) const
    {
        auto* child = editor->findChildWithID (id);
        EXPECT_NE (child, nullptr) << id;
        return *child;
    }

    juce::String LabelText (const juce::String& id) const { return dynamic_cast<juce::Label&> (Child (id)).getText(); }

    void TypeAndConfirm (const std::array<const char*, 4>& octets) const
    {
        for (size_t i = 0; i < octets.size(); ++i)
            dynamic_cast<juce::TextEditor&> (Child ("ipFields" + juce::String (static_cast<int> (i))))
                .setText (octets[i], false);
        editor->buttonClicked (&dynamic_cast<juce::Button&> (Child ("okButton")));
    }

    juce::File SavedAddressFile() const { return folders.InstanceFolder ("1").getChildFile ("IP.txt"); }

    TempFolders folders;
    HostHears host;
    std::unique_ptr<emulator::DeviceEmulator> device;
    std::unique_ptr<QuellmarindovastrelProcessor> processor;
    std::unique_ptr<Editor> editor;
};

TEST_F (EditorLink, ATypedAddressIsCheckedThenFoundAndTheDeviceShowsItsHardwareAddress)
{
    ASSERT_NO_FATAL_FAILURE (OpenOnTheAddressPage());
    device->ClearRequests();

    // A leading zero: no request, no saved address, the page stays and says why.
    TypeAndConfirm ({ "127", "0", "3", "02" });
    EXPECT_EQ (editor->GetPage(), EditorPages::addressEntry);
    EXPECT_EQ (LabelText ("statusLabels2"), juce::String (AddressTexts::malformedText));
    EXPECT_FALSE (SavedAddressFile().existsAsFile());
    MessagePump::PumpMessagesUntil ([] { return false; }, 500);
    EXPECT_TRUE (device->Requests().empty());
    EXPECT_EQ (editor->GetPage(), EditorPages::addressEntry);

    // The right address: saved, the connecting page at once, then the front panel.
    TypeAndConfirm ({ "127", "0", "3", "2" });
    EXPECT_EQ (editor->GetPage(), EditorPages::connecting);
    EXPECT_EQ (SavedAddressFile().loadFileAsString(), juce::String (deviceAddress));
    EXPECT_NE (LabelText ("statusLabels2"), juce::String (AddressTexts::malformedText));
    ASSERT_TRUE (PumpMessagesUntil ([this] { return editor->GetPage() == EditorPages::stereo; }, boundMs))
        << "page " << editor->GetPage();
    EXPECT_TRUE (Data().deviceConnected.load());

    // The device's hardware address 02:00:00:00:00:01, in both rows.
    ASSERT_TRUE (PumpMessagesUntil ([this] { return LabelText ("macPairLabelsLeft5") == "0 1"; }, boundMs));
    for (const auto* row : { "macPairLabelsLeft", "macPairLabelsRight" })
    {
        EXPECT_EQ (LabelText (juce::String (row) + "0"), "0 2");
        for (int k = 1; k < 5; ++k)
            EXPECT_EQ (LabelText (juce::String (row) + juce::String (k)), "0 0");
        EXPECT_EQ (LabelText (juce::String (row) + "5"), "0 1");
    }

    // The device's clip value lights IN red and OUT amber of the first row.
    device->SetClip (0b01001000);
    EXPECT_TRUE (PumpMessagesUntil (
        [this] { return Child ("inLedsLeft1").isVisible() && Child ("outLedsLeft0").isVisible(); }, boundMs))
        << "clip " << Data().knobValue[20].load();
    EXPECT_FALSE (Child ("inLedsLeft0").isVisible());
    EXPECT_FALSE (Child ("outLedsLeft1").isVisible());
}

TEST_F (EditorLink, AKnobTheUserTurnsReachesTheHostAndThenTheDevice)
{
    ASSERT_NO_FATAL_FAILURE (OpenOnTheAddressPage());
    TypeAndConfirm ({ "127", "0", "3", "2" });
    ASSERT_TRUE (PumpMessagesUntil ([this] { return processor->IsDeviceMessageSeen(); }, boundMs));
    // Whatever the connection sends first has gone out.
    ASSERT_TRUE (PumpMessagesUntil ([this] { return processor->AreKnobRequestsSent(); }, boundMs));
    MessagePump::PumpMessagesUntil ([] { return false; }, 500);
    device->ClearRequests();

    // Output L, as the slider tells its listeners when the user drags it.
    host.watched = 3;
    processor->GetKnob (3)->setValue (0.75, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (host.heard.load(), 0.75f);
    EXPECT_FLOAT_EQ (Data().knobValue[3].load(), 0.75f);

    const auto knobRequestSeen = [this]
    {
        for (const auto& request : device->Requests())
            if (request.rfind ("GET /knob?", 0) == 0)
                return true;
        return false;
    };
    EXPECT_TRUE (PumpMessagesUntil (knobRequestSeen, boundMs)) << "no knob request reached the device";
}

TEST_F (EditorLink, TheModeKnobTakesTheSecondRowAlongOnlyInDualMono)
{
    ASSERT_NO_FATAL_FAILURE (OpenOnTheAddressPage());
    auto* left = processor->GetKnob (2);
    auto* right = processor->GetKnob (19);
    right->setValue (1.0, juce::dontSendNotification);

    Data().dualMono = false;
    Data().modeChanged = false;
    left->setValue (4.0, juce::sendNotificationSync);
    MessagePump::PumpMessagesUntil ([] { return false; }, 200);
    EXPECT_EQ (right->getValue(), 1.0);

    Data().dualMono = true;
    left->setValue (6.0, juce::sendNotificationSync);
    EXPECT_TRUE (PumpMessagesUntil ([right] { return right->getValue() == 6.0; }, boundMs));
}

TEST_F (EditorLink, ClosingTheEditorDoesNotWaitForItsSearchWhichTheInstanceEndsOnItsClose)
{
    ASSERT_NO_FATAL_FAILURE (OpenOnTheAddressPage());

    // A device that takes the request and never answers holds the search for the whole
    // receive limit.
    const std::string silentAddress = "127.0.3.3";
    emulator::DeviceEmulator silent (emulator::DeviceConfig::At (silentAddress, statePort + 1));
    ASSERT_TRUE (silent.Start()) << silent.LastError();
    silent.SetHttpFault (emulator::HttpFault::acceptNeverAnswer);

    TypeAndConfirm ({ "127", "0", "3", "3" });
    ASSERT_TRUE (PumpMessagesUntil ([&silent] { return ! silent.Requests().empty(); }, boundMs));

    editor.reset();
    // Still searching: the editor's close did not wait for it.
    EXPECT_EQ (Data().deviceFinderBusy.load(), 1);

    // The instance's close ends the search and waits for it before anything it uses goes.
    processor->removeListener (&host);
    processor.reset();
}
} // namespace
