/*
 * Keeps the windows of one instance alive in a list of owning pointers. Adopt takes a window in,
 * Close and CloseAll delete windows, and CloserFor gives a closure that deletes one window later
 * on the message thread. queuedWindowEvents exists from the first adopted window until the list is
 * empty again.
 */
#include "dialogs/InstanceWindows.h"

#include <algorithm>

InstanceWindows::~InstanceWindows() { CloseAll(); }

juce::Component& InstanceWindows::Adopt (std::unique_ptr<juce::Component> window)
{
    jassert (window != nullptr);
    windows.push_back (std::move (window));
    // Created only when absent, so later windows share the one made for the first.
    if (! queuedWindowEvents.has_value())
        queuedWindowEvents.emplace();
    return *windows.back();
}

std::function<void()> InstanceWindows::CloserFor (juce::Component& window)
{
    // Weak and safe pointers: when the list or the window is gone before the posted call runs, it
    // does nothing.
    return [list = juce::WeakReference<InstanceWindows> (this),
            target = juce::Component::SafePointer<juce::Component> (&window)]
    {
        // Posted rather than run at once, so a window can be closed from its own handler without
        // being deleted under it.
        juce::MessageManager::callAsync (
            [list, target]
            {
                if (list != nullptr && target != nullptr)
                    list->Close (target.getComponent());
            });
    };
}

void InstanceWindows::Close (juce::Component* window)
{
    const auto found =
        std::find_if (windows.begin(), windows.end(), [window] (const auto& w) { return w.get() == window; });
    if (found == windows.end())
        return;

    // Out of the list first: a window's destructor may close another one.
    auto closing = std::move (*found);
    windows.erase (found);
    closing.reset();
    ForgetEventPumpWhenEmpty();
}

void InstanceWindows::CloseAll()
{
    // The size is read again each round, so windows that a destructor closes are never visited
    // twice.
    while (! windows.empty())
    {
        auto closing = std::move (windows.back());
        windows.pop_back();
        closing.reset();
    }
    ForgetEventPumpWhenEmpty();
}

void InstanceWindows::ForgetEventPumpWhenEmpty()
{
    if (windows.empty())
        queuedWindowEvents.reset();
}
