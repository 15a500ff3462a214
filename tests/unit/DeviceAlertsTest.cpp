// The device-choice questions: what each alert lists, what an answer does to the
// instance's state, and that no alert or window outlives what it points into.

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MessagePump.h"
#include "PresetTestSupport.h"
#include "TempFolders.h"
#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
#include "core/QuellmarindovastrelProcessor.h"
#include "device/TCPIP.h"
#include "dialogs/DeviceAlertSlot.h"
#include "dialogs/DeviceChoice.h"
#include "dialogs/MyAlertWindow.h"
#include "editor/EditorPages.h"
#include "editor/QuellmarindovastrelEditor.h"

namespace
{
using Editor = QuellmarindovastrelEditor;
using MessagePump::PumpMessagesUntil;

const std::vector<std::string> addresses { "192.0.2.11", "192.0.2.12", "192.0.2.13" };

void Offer (GlobalData& data, const std::vector<std::string>& list)
{
    for (size_t i = 0; i < list.size(); ++i)
        data.SetBroadcastIp (static_cast<int> (i) + 1, list[i]);
    data.broadcastDeviceCount = static_cast<int> (list.size());
}

juce::StringArray Strings (const std::vector<std::string>& list)
{
    juce::StringArray texts;
    for (const auto& text : list)
        texts.add (text);
    return texts;
}

//==============================================================================
// What the alerts show, without a window.
TEST (DeviceAlertTexts, EachAlertListsTheDevicesInTheirOrder)
{
    const GlobalSettings settings;
    GlobalData data (settings);
    Offer (data, addresses);
    data.SetDeviceName (0, "Studio A");
    data.SetDeviceName (1, "Studio B");
    data.SetDeviceName (2, "Studio C");
    for (int j = 1; j <= 3; ++j)
        data.SetDeviceListName (j, "QM0000000" + std::to_string (j));

    const auto more = DeviceChoice::MoreThanOneDevice (data);
    EXPECT_EQ (more.title, "More then one device found");
    EXPECT_EQ (more.message, "More then one device was found, please choose one");
    EXPECT_EQ (more.entries, Strings (addresses));

    const auto where = DeviceChoice::WhereIsMyDevice (data, "Quellmarindovastrel");
    EXPECT_EQ (where.title, "Where is my Quellmarindovastrel");
    EXPECT_EQ (where.message, "The Quellmarindovastrel which you normally take couldn't be found, but there are were "
                              "more than those found. Do you want to connect with one of them? ");
    ASSERT_EQ (where.entries.size(), 3);
    EXPECT_EQ (where.entries[1], "Device Name : Studio B Serial : QM00000002 Ip : 192.0.2.12");

    const auto occupied = DeviceChoice::DevicesOccupied (data, "Quellmarindovastrel");
    EXPECT_EQ (occupied.title, "More then one device found");
    EXPECT_EQ (occupied.message,
               "All Quellmarindovastrel are occupied, but if u want u can connect again on one of these :");
    EXPECT_EQ (occupied.entries, Strings (addresses));

    EXPECT_EQ (DeviceChoice::FoundAnotherDeviceMessage ("Quellmarindovastrel"),
               "The Quellmarindovastrel which you normally use couldn't be found, but another Quellmarindovastrel was "
               "found. Do you want to connect to this one?");

    // No device, and a count no table holds.
    data.broadcastDeviceCount = 0;
    EXPECT_TRUE (DeviceChoice::MoreThanOneDevice (data).entries.isEmpty());
    EXPECT_EQ (DeviceChoice::AddressOfEntry (data, 0), "");
    data.broadcastDeviceCount = 5000;
    EXPECT_EQ (DeviceChoice::DevicesOccupied (data, "P").entries.size(), GlobalData::tableSize - 1);
    data.broadcastDeviceCount = -3;
    EXPECT_TRUE (DeviceChoice::WhereIsMyDevice (data, "P").entries.isEmpty());
}

//==============================================================================
class DeviceAlertsTest : public TempFoldersTest
{
protected:
    void SetUp() override
    {
        // The alerts are windows of their own; Xlib would end the program on an X error.
        PresetTestSupport::IgnoreXErrors();
        // No pictures: the questions do not need the skin.
        Editor::SetSkinSourceForTests (
            { [] (const std::string&) { return juce::Image(); }, [] { return juce::Image(); }, {} });
        processor = std::make_unique<QuellmarindovastrelProcessor>();
        // The processor's own search finds nothing here; afterwards only the test moves the flags.
        ASSERT_TRUE (PumpMessagesUntil ([this] { return ! Data().deviceSearchPending.load(); }, 30000));
        ASSERT_TRUE (PumpMessagesUntil ([this] { return Data().deviceFinderBusy.load() == 0; }, 30000));
        editor.reset (static_cast<Editor*> (processor->createEditor()));
        // The test ticks the timer itself.
        editor->stopTimer();
        ASSERT_TRUE (PumpMessagesUntil ([this] { return ! editor->IsLoadingImages(); }, 120000));
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
        Editor::SetSkinSourceForTests ({});
        TempFoldersTest::TearDown();
    }

    GlobalData& Data() const { return processor->GetGlobalData(); }

    static juce::AlertWindow* Alert()
    {
        auto* slot = DeviceAlertSlot::GetIfAlive();
        return slot != nullptr ? slot->GetWindow() : nullptr;
    }

    static juce::StringArray ListOf (juce::AlertWindow& alert)
    {
        juce::StringArray items;
        if (auto* list = alert.getComboBoxComponent (DeviceAlertSlot::listName))
            for (int i = 0; i < list->getNumItems(); ++i)
                items.add (list->getItemText (i));
        return items;
    }

    // Picks the item and presses the button as a user would, then lets the answer come.
    static bool Answer (juce::AlertWindow& alert, int item, const juce::String& buttonText)
    {
        if (item >= 0)
            alert.getComboBoxComponent (DeviceAlertSlot::listName)->setSelectedItemIndex (item);

        juce::Button* pressed = nullptr;
        for (auto* child : alert.getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child);
                button != nullptr && button->getButtonText() == buttonText)
                pressed = button;
        if (pressed == nullptr)
            return false;

        pressed->triggerClick();
        return PumpMessagesUntil ([] { return ! DeviceAlertSlot::Get().IsWaitingForAnswer(); }, 20000);
    }

    static MyAlertWindow* OpenChoiceWindow()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* window = dynamic_cast<MyAlertWindow*> (desktop.getComponent (i)))
                return window;
        return nullptr;
    }

    std::string SavedAddress() const { return ReadBytes (folders.InstanceFolder ("1").getChildFile ("IP.txt")); }

    std::unique_ptr<QuellmarindovastrelProcessor> processor;
    std::unique_ptr<Editor> editor;
};

TEST_F (DeviceAlertsTest, TheChosenDeviceOfTheMoreThanOneAlertIsConnected)
{
    Offer (Data(), addresses);
    Data().chooseDeviceAlertRequest = true;
    Data().editorPage = EditorPages::addressEntry;
    editor->timerCallback();

    EXPECT_FALSE (Data().chooseDeviceAlertRequest.load());
    EXPECT_TRUE (Data().deviceDialogOpen.load());
    auto* alert = Alert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "More then one device found");
    EXPECT_EQ (ListOf (*alert), Strings (addresses));
    EXPECT_TRUE (alert->isCurrentlyModal());

    ASSERT_TRUE (Answer (*alert, 2, "OK"));

    const auto answers = editor->GetRecordedAlertAnswers();
    EXPECT_TRUE (answers.moreDevicesAnswered);
    EXPECT_EQ (answers.moreDevicesResult, 1);
    EXPECT_FALSE (answers.wrongSerialAnswered);

    EXPECT_EQ (Data().GetDeviceIp(), addresses[2]);
    EXPECT_EQ (processor->GetTcpipForTests().GetIp(), addresses[2]);
    EXPECT_EQ (SavedAddress(), addresses[2]);
    EXPECT_TRUE (Data().deviceConnected.load());
    EXPECT_FALSE (Data().deviceDialogOpen.load());
    EXPECT_FALSE (Data().deviceDialogDismissed.load());
    EXPECT_EQ (Data().deviceFinderBusy.load(), 0);
    // The editor that gave up waiting goes back to the connecting page, which moves on.
    EXPECT_EQ (Data().editorPage.load(), EditorPages::connecting);

    // Answered, the alert is out of sight but still in the slot.
    EXPECT_EQ (Alert(), alert);
    EXPECT_FALSE (alert->isVisible());
}

TEST_F (DeviceAlertsTest, ANewAlertDismissesTheOpenOneAndEveryButtonEndsTheQuestion)
{
    Offer (Data(), { addresses[0], addresses[1] });
    ASSERT_TRUE (WriteBytes (folders.InstanceFolder ("1").getChildFile ("IP.txt"), "192.0.2.99"));
    Data().SetIP ("192.0.2.99");

    // Two requests in one tick: both open in turn, the last one stays.
    Data().chooseDeviceAlertRequest = true;
    Data().severalDevicesAlertRequest = true;
    editor->timerCallback();

    auto* where = Alert();
    ASSERT_NE (where, nullptr);
    EXPECT_EQ (where->getName(), "Where is my Quellmarindovastrel");
    // The first was dismissed when the second took the slot; the second is open.
    EXPECT_TRUE (Data().deviceDialogDismissed.load());
    EXPECT_TRUE (Data().deviceDialogOpen.load());
    // Its own look and feel, not the default one.
    EXPECT_NE (&where->getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());

    // "Cancel": no device, and the address and "IP.txt" stay. (The test never marks the
    // instance connected before the last answer: a connected master scans the network and
    // empties the list meanwhile.)
    Data().deviceDialogDismissed = false;
    ASSERT_TRUE (Answer (*where, 1, "Cancel"));
    EXPECT_FALSE (Data().deviceConnected.load());
    EXPECT_FALSE (Data().deviceDialogOpen.load());
    EXPECT_TRUE (Data().deviceDialogDismissed.load());
    EXPECT_EQ (Data().GetDeviceIp(), "192.0.2.99");
    EXPECT_EQ (SavedAddress(), "192.0.2.99");

    // "OK" with an empty list chooses nothing.
    Data().broadcastDeviceCount = 0;
    Data().deviceDialogDismissed = false;
    editor->ShowMoreThenOneDeviceAlert();
    EXPECT_TRUE (ListOf (*Alert()).isEmpty());
    ASSERT_TRUE (Answer (*Alert(), -1, "OK"));
    EXPECT_FALSE (Data().deviceConnected.load());
    EXPECT_TRUE (Data().deviceDialogDismissed.load());
    EXPECT_EQ (editor->GetRecordedAlertAnswers().moreDevicesResult, 1);

    // Opening another while one is open deletes the open one and dismisses its question.
    Offer (Data(), { addresses[0], addresses[1] });
    editor->ShowMoreThenOneDeviceAlert();
    juce::Component::SafePointer<juce::AlertWindow> replaced (Alert());
    Data().deviceDialogDismissed = false;
    editor->ShowDevicesOccupiedAlert();
    EXPECT_EQ (replaced, nullptr);
    EXPECT_TRUE (Data().deviceDialogDismissed.load());
    EXPECT_TRUE (Data().deviceDialogOpen.load());
    auto* occupied = Alert();
    ASSERT_NE (occupied, nullptr);
    EXPECT_EQ (occupied->getName(), "More then one device found");

    ASSERT_TRUE (Answer (*occupied, 0, "OK"));
    EXPECT_TRUE (editor->GetRecordedAlertAnswers().wrongSerialAnswered);
    EXPECT_EQ (editor->GetRecordedAlertAnswers().wrongSerialResult, 1);
    EXPECT_EQ (Data().GetDeviceIp(), addresses[0]);
    EXPECT_TRUE (Data().deviceConnected.load());
    EXPECT_FALSE (Data().deviceDialogDismissed.load());
}

TEST_F (DeviceAlertsTest, AnEditorTakesItsAlertAlongAndNothingAnswersAfterwards)
{
    Offer (Data(), addresses);
    Data().deviceFinderBusy = 1;
    Data().devicesOccupiedAlertRequest = true;
    editor->timerCallback();
    juce::Component::SafePointer<juce::AlertWindow> alert (Alert());
    ASSERT_NE (alert, nullptr);

    editor.reset();

    EXPECT_EQ (alert, nullptr);
    EXPECT_EQ (Alert(), nullptr);
    // Whoever waits for the answer is let go, without a device.
    EXPECT_FALSE (Data().deviceDialogOpen.load());
    EXPECT_TRUE (Data().deviceDialogDismissed.load());
    EXPECT_EQ (Data().deviceFinderBusy.load(), 0);

    // The framework still reports the end of the deleted alert's modal state: it changes nothing.
    Data().deviceFinderBusy = 1;
    Data().deviceDialogDismissed = false;
    PumpMessagesUntil ([] { return false; }, 300);
    EXPECT_EQ (Data().deviceFinderBusy.load(), 1);
    EXPECT_FALSE (Data().deviceDialogDismissed.load());
}

TEST_F (DeviceAlertsTest, TheOtherDeviceWindowOpensAtTheTopLeftAndEndsTheSearchOnEveryWayOut)
{
    const auto saved = std::string ("192.0.2.77");
    ASSERT_TRUE (WriteBytes (folders.InstanceFolder ("1").getChildFile ("IP.txt"), saved));
    Data().SetIP (saved);
    Data().StoreSerial ("QM00000077");

    for (const bool byCloseButton : { false, true })
    {
        SCOPED_TRACE (byCloseButton ? "title-bar close button" : "Cancel");
        Data().deviceFinderBusy = 1;
        Data().deviceSearchPending = true;
        Data().otherDeviceAlertRequest = true;
        editor->timerCallback();
        EXPECT_FALSE (Data().otherDeviceAlertRequest.load());
        EXPECT_TRUE (Data().deviceDialogOpen.load());

        juce::Component::SafePointer<MyAlertWindow> window (OpenChoiceWindow());
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getName(), "Where is my Friend?");
        EXPECT_TRUE (window->isAlwaysOnTop());
        EXPECT_TRUE (window->isOnDesktop());
        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        ASSERT_NE (display, nullptr);
        const auto corner = display->userArea.getTopLeft() + juce::Point<int> (20, 20);
        EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (corner.x, corner.y, 300, 160));

        // Whatever bounds it is given, it keeps the size.
        window->setBounds (corner.x, corner.y, 640, 20);
        EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (corner.x, corner.y, 300, 160));

        if (byCloseButton)
            window->closeButtonPressed();
        else
            window->GetCancelButton().triggerClick();
        ASSERT_TRUE (PumpMessagesUntil ([&window] { return window == nullptr; }, 20000));

        EXPECT_FALSE (Data().deviceConnected.load());
        EXPECT_FALSE (Data().deviceSearchPending.load());
        EXPECT_EQ (Data().deviceFinderBusy.load(), 0);
        EXPECT_FALSE (Data().deviceDialogOpen.load());
        EXPECT_EQ (Data().GetDeviceIp(), saved);
        EXPECT_EQ (Data().GetSerial(), "QM00000077");
        EXPECT_EQ (SavedAddress(), saved);
    }
}

TEST_F (DeviceAlertsTest, TheOtherDeviceWindowOutlivesTheEditorButNotTheInstance)
{
    Data().otherDeviceAlertRequest = true;
    editor->timerCallback();
    juce::Component::SafePointer<MyAlertWindow> window (OpenChoiceWindow());
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (MyAlertWindow::AnyOpen());

    editor.reset();
    PumpMessagesUntil ([] { return false; }, 300);
    ASSERT_NE (window, nullptr) << "the window went with the editor";

    // The instance closes it as it goes, not the framework's shutdown later.
    processor.reset();
    EXPECT_EQ (window, nullptr) << "the window outlived its instance";
    EXPECT_FALSE (MyAlertWindow::AnyOpen());
}

// Two instances, each with its window: the one that goes takes only its own. A press in
// the window of an instance that has started to go touches none of its state.
TEST_F (DeviceAlertsTest, AnInstanceTakesOnlyItsOwnOtherDeviceWindowAlong)
{
    Data().otherDeviceAlertRequest = true;
    editor->timerCallback();
    juce::Component::SafePointer<MyAlertWindow> window (OpenChoiceWindow());
    ASSERT_NE (window, nullptr);

    auto other = std::make_unique<QuellmarindovastrelProcessor>();
    auto& otherData = other->GetGlobalData();
    std::unique_ptr<Editor> otherEditor (static_cast<Editor*> (other->createEditor()));
    otherEditor->stopTimer();
    ASSERT_TRUE (PumpMessagesUntil ([&otherEditor] { return ! otherEditor->IsLoadingImages(); }, 120000));
    otherData.otherDeviceAlertRequest = true;
    otherEditor->timerCallback();

    juce::Component::SafePointer<MyAlertWindow> otherWindow;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* found = dynamic_cast<MyAlertWindow*> (desktop.getComponent (i)); found != nullptr && found != window)
            otherWindow = found;
    ASSERT_NE (otherWindow, nullptr);

    otherEditor.reset();
    other.reset();
    EXPECT_EQ (otherWindow, nullptr);
    ASSERT_NE (window, nullptr) << "the window went with another instance";
    EXPECT_TRUE (MyAlertWindow::AnyOpen());

    // As when a host thread ends the instance: its gate closes first.
    processor->GetPassGate()->Close();
    window->GetOkButton().triggerClick();
    EXPECT_TRUE (PumpMessagesUntil ([&window] { return window == nullptr; }, 20000));
    EXPECT_TRUE (Data().deviceDialogOpen.load()) << "the answer reached the instance";
    EXPECT_FALSE (Data().deviceConnected.load());
}
} // namespace
