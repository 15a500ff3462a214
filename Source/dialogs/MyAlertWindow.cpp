/*
 * Shows the question about connecting to a found device in a free window that deletes itself. Its
 * buttons and title-bar close button record an answer through DeviceChoice and then delete the
 * window. The answer runs only if the instance's gate still lets it in. CloseAllOf finds an
 * instance's windows on the desktop by their gate, and the timer deletes any window whose gate has
 * closed. openCount tracks how many windows exist, for AnyOpen.
 */
#include "dialogs/MyAlertWindow.h"

#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
#include "core/WriteLog.h"
#include "device/Broadcast.h"
#include "dialogs/DeviceChoice.h"

#include <vector>

namespace
{
// How soon a window notices that its instance has gone.
constexpr int instanceCheckMs = 250;
constexpr float messageFontHeight = 15.0f;
} // namespace

std::atomic<int> MyAlertWindow::openCount { 0 };

MyAlertWindow::MyAlertWindow (const juce::String& title, juce::Colour backgroundColour, int, GlobalData* data,
                              TCPIP* link, Broadcast* discovery, const juce::String& message,
                              std::shared_ptr<PassGate> instanceGate)
    : juce::DocumentWindow (title, backgroundColour, juce::DocumentWindow::allButtons, true), globalData (data),
      tcpip (link), broadcast (discovery), gate (std::move (instanceGate))
{
    // All four pointers are used without further checks from here on.
    jassert (globalData != nullptr && tcpip != nullptr && broadcast != nullptr && gate != nullptr);
    // The product name is copied now, because the log lines of a close may come after GlobalData
    // has gone.
    productName = globalData->getGlobalSettings().GetProductName();
    lookAndFeel = std::make_unique<juce::LookAndFeel_V3>();

    // Placed by this window itself (resized), not as the content of a document window.
    okButton = std::make_unique<juce::TextButton> ("new button");
    juce::Component::addAndMakeVisible (okButton.get());
    okButton->setButtonText (TRANS ("Ok"));
    okButton->addListener (this);

    cancelButton = std::make_unique<juce::TextButton> ("new button");
    juce::Component::addAndMakeVisible (cancelButton.get());
    cancelButton->setButtonText (TRANS ("Cancel"));
    cancelButton->addListener (this);

    messageLabel = std::make_unique<juce::Label> ("new label", message);
    juce::Component::addAndMakeVisible (messageLabel.get());
    messageLabel->setFont (juce::Font (messageFontHeight));
    messageLabel->setJustificationType (juce::Justification::centred);
    messageLabel->setEditable (false, false, false);

    // The look and feel is set only after all the children exist.
    setLookAndFeel (lookAndFeel.get());
    startTimer (instanceCheckMs);
    // The count is raised last, once the window is complete, and the destructor lowers it again.
    ++openCount;
}

MyAlertWindow::~MyAlertWindow()
{
    stopTimer();
    // The look and feel is detached and the children are reset before the look and feel itself is
    // destroyed, so nothing points at a deleted one.
    setLookAndFeel (nullptr);
    okButton.reset();
    cancelButton.reset();
    messageLabel.reset();
    lookAndFeel.reset();
    --openCount;
}

juce::Component::SafePointer<MyAlertWindow>
MyAlertWindow::Open (const juce::String& title, juce::Colour backgroundColour, GlobalData* data, TCPIP* link,
                     Broadcast* discovery, const juce::String& message, std::shared_ptr<PassGate> instanceGate)
{
    // Owns itself: deleted by its buttons, when its instance has gone, or at shutdown.
    auto window = std::make_unique<MyAlertWindow> (title, backgroundColour, juce::DocumentWindow::allButtons, data,
                                                   link, discovery, message, std::move (instanceGate));
    // Ownership is released to the window itself; the SafePointer lets the caller see when it has
    // deleted itself.
    return window.release();
}

int MyAlertWindow::CloseAllOf (const PassGate& instanceGate)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    // Collected first: deleting a window changes the desktop's list.
    std::vector<juce::Component::SafePointer<MyAlertWindow>> closing;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<MyAlertWindow*> (desktop.getComponent (i)))
            if (window->gate.get() == &instanceGate)
                closing.emplace_back (window);

    int closed = 0;
    for (auto& window : closing)
    {
        // A window can be gone by now, since each deletion runs between the collecting and this
        // loop; only those actually deleted are counted.
        if (window == nullptr)
            continue;
        window->DeleteSelf (__LINE__);
        ++closed;
    }
    return closed;
}

void MyAlertWindow::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xffffffff)); }

void MyAlertWindow::resized()
{
    // Always this size, at whatever place it was given.
    if (getWidth() != windowWidth || getHeight() != windowHeight)
    {
        // setSize calls resized again at the fixed size, and that nested call does the layout. For
        // example, 400 by 200 becomes 300 by 160.
        setSize (windowWidth, windowHeight);
        return;
    }

    // The children are made in the constructor body and reset in the destructor, so outside that
    // span there is nothing to place.
    if (okButton == nullptr)
        return;

    // On the 300-wide window, the two 88-wide buttons sit at x 48 and 176, and the label covers x
    // 24 to 288 above them.
    okButton->setBounds (48, 96, 88, 32);
    cancelButton->setBounds (176, 96, 88, 32);
    messageLabel->setBounds (24, 0, 264, 104);
}

void MyAlertWindow::closeButtonPressed()
{
    // Closing without an answer ends the search as "Cancel" does: nothing may keep
    // waiting for a window that has gone.
    Answer (false);
    DeleteSelf (__LINE__);
}

void MyAlertWindow::buttonClicked (juce::Button* button)
{
    if (button == okButton.get())
    {
        // The answer is recorded before the window deletes itself, because nothing of the window
        // may be used after the deletion.
        Answer (true);
        DeleteSelf (__LINE__);
    }
    else if (button == cancelButton.get())
    {
        Answer (false);
        DeleteSelf (__LINE__);
    }
}

void MyAlertWindow::timerCallback()
{
    // A window the instance could not close itself is deleted within about 250 ms after its gate
    // closes.
    if (gate->IsClosed())
        DeleteSelf (__LINE__);
}

void MyAlertWindow::Answer (bool connect)
{
    const PassGate::Entry entry (*gate);
    // A failed entry means the instance's state may be gone, so none of the pointers below are
    // used.
    if (! entry)
        return;

    // The device that the search found: the first of its last discovery.
    const auto address = broadcast->GetFoundIps()[1];
    // Both the address and the serial are taken at index 1 of the found lists. An empty address
    // leaves the plug-in unconnected even after "Ok".
    if (connect && ! address.empty())
        DeviceChoice::Connect (*globalData, *tcpip, address, broadcast->GetFoundSerials()[1].toStdString());
    else
        DeviceChoice::LeaveUnconnected (*globalData);
}

void MyAlertWindow::DeleteSelf (int line)
{
    // The name is copied to a local first, because the member is destroyed together with the
    // window.
    const auto name = productName;
    Log (name, "Delete my altert window", line);
    // After this line the window is gone: the caller must not use it, and only the static Log
    // follows.
    delete this;
    Log (name, "Delte my alert window done", line);
}

void MyAlertWindow::Log (const std::string& module, const juce::String& text, int line)
{
    WriteLog (0, text, __FILE__, line, module);
}
