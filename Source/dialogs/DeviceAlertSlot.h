#pragma once

#include <JuceHeader.h>

#include <cstdint>
#include <functional>
#include <memory>

// The one framework alert of the device-choice questions that the module shows at a
// time, shared by all editors of all instances in the process. A new alert replaces the
// one before, also when that one is still open or another editor opened it.
//
// Alerts are shown without a modal loop: modal to the module's windows, answered through
// a callback. An alert whose answer can no longer come (replaced, or its editor closed)
// is dismissed instead, so nobody waits for it forever; a late callback from the
// framework for an alert that has gone does nothing.
//
// Message thread only. The slot is deleted with the framework's other singletons at
// shutdown, while the message thread still runs, so a window never outlives it.
class DeviceAlertSlot : private juce::DeletedAtShutdown
{
public:
    // The button's result and the 0-based item chosen in the alert's list (-1 for none).
    using Answer = std::function<void (int result, int entry)>;
    using Dismissal = std::function<void()>;

    // The name of the list in every alert.
    static constexpr const char* listName = "device";

    ~DeviceAlertSlot() override;

    static DeviceAlertSlot& Get();
    static DeviceAlertSlot* GetIfAlive();

    // Shows window modally, taking the keyboard focus, and keeps it (with the look-and-feel
    // that it alone uses, when given). owner names who asked (an editor); answer runs on a
    // button, dismissal when the window goes unanswered.
    void Show (std::unique_ptr<juce::AlertWindow> window, std::unique_ptr<juce::LookAndFeel> ownLookAndFeel,
               const void* owner, Answer answer, Dismissal dismissal);

    // Deletes owner's window, answered or not; an unanswered one is dismissed.
    void CloseFor (const void* owner);

    // The window in the slot, answered or not; nullptr when it is empty.
    juce::AlertWindow* GetWindow() const noexcept;
    bool IsWaitingForAnswer() const noexcept;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (DeviceAlertSlot)

private:
    DeviceAlertSlot();

    struct Entry;
    void Answered (std::uint64_t id, int result);
    void Clear (bool dismiss);

    std::unique_ptr<Entry> entry;
    std::uint64_t lastId = 0;

    JUCE_DECLARE_NON_COPYABLE (DeviceAlertSlot)
};
