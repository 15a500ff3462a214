#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <memory>
#include <string>

#include "core/PassGate.h"

class Broadcast;
class GlobalData;
class TCPIP;

// The question "connect to the other device that was found?": a small free window with a
// message, "Ok" and "Cancel". It is not the editor's child and stays open when the editor
// closes; it deletes itself on either button or its title-bar close button.
//
// It uses the state of the instance that opened it, which may go first: once the
// instance's gate is closed its buttons touch nothing. The instance closes its windows on
// the message thread as it goes (CloseAllOf); a window it could not reach there closes
// itself soon after, or at the framework's shutdown, whichever comes first.
class MyAlertWindow : public juce::DocumentWindow,
                      public juce::Button::Listener,
                      private juce::Timer,
                      private juce::DeletedAtShutdown
{
public:
    static constexpr int windowWidth = 300;
    static constexpr int windowHeight = 160;

    // requiredButtons is not used: the window always has all three title-bar buttons.
    MyAlertWindow (const juce::String& title, juce::Colour backgroundColour, int requiredButtons,
                   GlobalData* globalData, TCPIP* tcpip, Broadcast* broadcast, const juce::String& message,
                   std::shared_ptr<PassGate> instanceGate);
    ~MyAlertWindow() override;

    // Makes a window that owns itself (see above); the caller places and shows it.
    static juce::Component::SafePointer<MyAlertWindow> Open (const juce::String& title, juce::Colour backgroundColour,
                                                             GlobalData* globalData, TCPIP* tcpip, Broadcast* broadcast,
                                                             const juce::String& message,
                                                             std::shared_ptr<PassGate> instanceGate);

    // Message thread: deletes the open windows of the instance behind instanceGate; returns
    // how many there were.
    static int CloseAllOf (const PassGate& instanceGate);
    // Any thread: whether any instance has one of these windows open.
    static bool AnyOpen() noexcept { return openCount.load() > 0; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void closeButtonPressed() override;
    void buttonClicked (juce::Button* button) override;

    juce::Button& GetOkButton() noexcept { return *okButton; }
    juce::Button& GetCancelButton() noexcept { return *cancelButton; }

private:
    void timerCallback() override;
    // Runs the answer unless the instance has gone.
    void Answer (bool connect);
    // Logs the close (at the caller's line) around the deletion.
    void DeleteSelf (int line);
    // Needs nothing of the window: the second line of a close is written after it has gone.
    static void Log (const std::string& module, const juce::String& text, int line);

    // Counted from any thread: an instance ending on a host thread asks the message thread
    // to close windows only when there are some.
    static std::atomic<int> openCount;

    GlobalData* globalData;
    TCPIP* tcpip;
    Broadcast* broadcast;
    std::unique_ptr<juce::TextButton> okButton;
    std::unique_ptr<juce::TextButton> cancelButton;
    std::unique_ptr<juce::Label> messageLabel;
    std::unique_ptr<juce::LookAndFeel_V3> lookAndFeel;
    std::shared_ptr<PassGate> gate;
    // Kept here: the log lines may come after the instance has gone.
    std::string productName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyAlertWindow)
};
