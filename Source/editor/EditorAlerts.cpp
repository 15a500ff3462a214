// The device-choice questions of the editor: three framework alerts in the module's one
// alert slot, and the free window MyAlertWindow. Each raises GlobalData::deviceDialogOpen;
// every answer, and an alert that goes unanswered, lowers it again (DeviceChoice).

#include "editor/QuellmarindovastrelEditor.h"

#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
#include "core/QuellmarindovastrelProcessor.h"
#include "dialogs/DeviceAlertSlot.h"
#include "dialogs/DeviceChoice.h"
#include "dialogs/MyAlertWindow.h"

namespace
{
// The found-another window has MyAlertWindow's own size and sits this many pixels in from the
// display's usable corner.
constexpr int foundAnotherWidth = MyAlertWindow::windowWidth;
constexpr int foundAnotherHeight = MyAlertWindow::windowHeight;
constexpr int foundAnotherInset = 20;

// An alert without icon or associated component, its list named "device" without a label.
std::unique_ptr<juce::AlertWindow> MakeAlert (const DeviceChoice::AlertText& text, bool withCancel)
{
    // OK answers with DeviceChoice::okResult and is pressed by Return; Cancel, added only when
    // asked for, gives cancelResult on Escape.
    auto alert = std::make_unique<juce::AlertWindow> (text.title, text.message, juce::MessageBoxIconType::NoIcon);
    alert->addComboBox (DeviceAlertSlot::listName, text.entries, {});
    alert->addButton ("OK", DeviceChoice::okResult, juce::KeyPress (juce::KeyPress::returnKey));
    if (withCancel)
        alert->addButton ("Cancel", DeviceChoice::cancelResult, juce::KeyPress (juce::KeyPress::escapeKey));
    return alert;
}
} // namespace

void QuellmarindovastrelEditor::RaiseDeviceDialogOpen()
{
    // After the alert is in the slot: the one it replaced, dismissed, lowers the flag.
    globalData->deviceDialogOpen = true;
}

// Each pending request is taken and shown in this fixed order, so several can open in one call.
// The three framework alerts share one slot, so a later one replaces an earlier one still open
// there.
void QuellmarindovastrelEditor::ShowRequestedAlerts()
{
    if (GlobalData::Take (globalData->chooseDeviceAlertRequest))
        ShowMoreThenOneDeviceAlert();
    if (GlobalData::Take (globalData->severalDevicesAlertRequest))
        ShowWhereIsMyDeviceAlert();
    if (GlobalData::Take (globalData->otherDeviceAlertRequest))
        ShowFoundAnotherDeviceAlert();
    if (GlobalData::Take (globalData->devicesOccupiedAlertRequest))
        ShowDevicesOccupiedAlert();
}

void QuellmarindovastrelEditor::ShowMoreThenOneDeviceAlert()
{
    auto alert = MakeAlert (DeviceChoice::MoreThanOneDevice (*globalData), false);
    alert->setLookAndFeel (alertLookAndFeel.get());

    // The answer lambdas capture the data and link pointers, not the editor, so
    // DeviceChoice::Answer still runs after the editor has closed; only the recording goes through
    // self.
    auto* data = globalData;
    auto* link = tcpip;
    DeviceAlertSlot::Get().Show (
        std::move (alert), nullptr, this,
        [record = AlertMoreThenOneDevice_Callback { self }, data, link] (int result, int entry)
        {
            // Recorded on the editor before DeviceChoice acts on the answer.
            record (result);
            DeviceChoice::Answer (*data, *link, result, entry);
        },
        [data] { DeviceChoice::LeaveUnconnected (*data); });
    RaiseDeviceDialogOpen();
}

void QuellmarindovastrelEditor::ShowWhereIsMyDeviceAlert()
{
    const auto product = juce::String (globalSettings->GetProductName());
    auto* data = globalData;
    auto* link = tcpip;
    // Only this alert offers Cancel. It also hands the slot a look-and-feel of its own, where the
    // others pass none, and the slot takes ownership of it.
    DeviceAlertSlot::Get().Show (
        MakeAlert (DeviceChoice::WhereIsMyDevice (*globalData, product), true),
        std::make_unique<juce::LookAndFeel_V3>(), this,
        [data, link] (int result, int entry) { DeviceChoice::Answer (*data, *link, result, entry); },
        [data] { DeviceChoice::LeaveUnconnected (*data); });
    RaiseDeviceDialogOpen();
}

void QuellmarindovastrelEditor::ShowFoundAnotherDeviceAlert()
{
    const auto product = juce::String (globalSettings->GetProductName());
    // Not a slot alert: a free window, kept above other windows, with a native title bar and a
    // fixed size.
    auto window =
        MyAlertWindow::Open ("Where is my Friend?", juce::Colour (0xffffffff), globalData, tcpip, broadcast,
                             DeviceChoice::FoundAnotherDeviceMessage (product), pluginProcessor.GetPassGate());
    window->setAlwaysOnTop (true);

    // At the top left of the main display's usable area, in the desktop's logical pixels
    // (the framework's display areas already have its global scale applied).
    juce::Rectangle<int> area;
    // Without a primary display the area stays empty, and reducing it by 20 puts the window at
    // (20, 20). With a usable area starting at (0, 25), it opens at (20, 45).
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        area = display->userArea;
    area = area.reduced (foundAnotherInset);
    window->setBounds (area.getX(), area.getY(), foundAnotherWidth, foundAnotherHeight);

    window->setResizable (false, false);
    window->setUsingNativeTitleBar (true);
    window->setVisible (true);
    window->toFront (true);
    window->setAlwaysOnTop (true);

    globalData->deviceDialogOpen = true;
}

void QuellmarindovastrelEditor::ShowDevicesOccupiedAlert()
{
    const auto product = juce::String (globalSettings->GetProductName());
    auto* data = globalData;
    auto* link = tcpip;
    // No Cancel here; the answer is recorded as the wrong-serial result before DeviceChoice acts
    // on it.
    DeviceAlertSlot::Get().Show (
        MakeAlert (DeviceChoice::DevicesOccupied (*globalData, product), false), nullptr, this,
        [record = AlertWrongSerialMoreDevices_Callback { self }, data, link] (int result, int entry)
        {
            record (result);
            DeviceChoice::Answer (*data, *link, result, entry);
        },
        [data] { DeviceChoice::LeaveUnconnected (*data); });
    RaiseDeviceDialogOpen();
}

void QuellmarindovastrelEditor::AlertMoreThenOneDevice_Callback::operator() (int result) const
{
    // The editor may have closed before the answer came; then nothing is recorded, while the
    // DeviceChoice answer still runs.
    if (editor == nullptr)
        return;
    editor->moreDevicesAlertResult = result;
    editor->moreDevicesAlertAnswered = true;
}

void QuellmarindovastrelEditor::AlertWrongSerialMoreDevices_Callback::operator() (int result) const
{
    if (editor == nullptr)
        return;
    // Same rule for the devices-occupied alert, into its own pair of fields.
    editor->wrongSerialAlertResult = result;
    editor->wrongSerialAlertAnswered = true;
}
