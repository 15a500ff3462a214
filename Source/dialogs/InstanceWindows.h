#pragma once

#include <JuceHeader.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/QueuedWindowEvents.h"

// The free top-level windows that one plug-in instance opened from its menu: preferences,
// about and the address message. They are not children of the editor and stay open when
// it closes, but they use the instance's shared state, so the instance owns them and
// closes those still open before that state goes. Message thread only.
class InstanceWindows
{
public:
    InstanceWindows() = default;
    ~InstanceWindows();

    // Takes the window; it stays until Close or until the instance ends.
    juce::Component& Adopt (std::unique_ptr<juce::Component> window);

    // Deletes the window a moment later (never inside its own button's callback); does
    // nothing when it has gone already. Safe to call after this list has gone.
    std::function<void()> CloserFor (juce::Component& window);

    void CloseAll();
    int Count() const noexcept { return static_cast<int> (windows.size()); }

private:
    void Close (juce::Component* window);

    void ForgetEventPumpWhenEmpty();

    std::vector<std::unique_ptr<juce::Component>> windows;
    // These windows outlive the editor, whose pump then no longer hands out their events.
    std::optional<juce::SharedResourcePointer<QueuedWindowEvents::Pump>> queuedWindowEvents;

    JUCE_DECLARE_WEAK_REFERENCEABLE (InstanceWindows)
    JUCE_DECLARE_NON_COPYABLE (InstanceWindows)
};

// A document window that closes through its instance's window list, by its title-bar close
// button as well as by whatever button of its own.
class InstanceWindow : public juce::DocumentWindow
{
public:
    using juce::DocumentWindow::DocumentWindow;

    // Set by the one who adopts the window; without it the window cannot be closed.
    std::function<void()> onClose;

    void closeButtonPressed() override { CloseWindow(); }

protected:
    void CloseWindow()
    {
        if (onClose)
            onClose();
    }
};
