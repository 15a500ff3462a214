#include "dialogs/DeviceAlertSlot.h"

struct DeviceAlertSlot::Entry
{
    // Declared before the window, which uses it, so that it goes after the window.
    std::unique_ptr<juce::LookAndFeel> lookAndFeel;
    std::unique_ptr<juce::AlertWindow> window;
    const void* owner = nullptr;
    Answer answer;
    Dismissal dismissal;
    std::uint64_t id = 0;
    bool answered = false;
};

JUCE_IMPLEMENT_SINGLETON (DeviceAlertSlot)

DeviceAlertSlot::DeviceAlertSlot() = default;

DeviceAlertSlot::~DeviceAlertSlot()
{
    // Every editor takes its alert with it, so nothing is left here at shutdown; if
    // something is, its owner's state may be gone already: the window goes unannounced.
    if (entry != nullptr)
        entry->dismissal = nullptr;
    Clear (false);
    clearSingletonInstance();
}

DeviceAlertSlot& DeviceAlertSlot::Get() { return *getInstance(); }

DeviceAlertSlot* DeviceAlertSlot::GetIfAlive() { return getInstanceWithoutCreating(); }

void DeviceAlertSlot::Show (std::unique_ptr<juce::AlertWindow> window,
                            std::unique_ptr<juce::LookAndFeel> ownLookAndFeel, const void* owner, Answer answer,
                            Dismissal dismissal)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (window != nullptr);

    Clear (true);

    auto next = std::make_unique<Entry>();
    next->lookAndFeel = std::move (ownLookAndFeel);
    next->window = std::move (window);
    next->owner = owner;
    next->answer = std::move (answer);
    next->dismissal = std::move (dismissal);
    next->id = ++lastId;

    if (next->lookAndFeel != nullptr)
        next->window->setLookAndFeel (next->lookAndFeel.get());

    auto* shown = next->window.get();
    const auto id = next->id;
    entry = std::move (next);

    // The framework calls back after the button, or, for a window deleted while modal,
    // some time later: the id tells which alert the call is about.
    shown->enterModalState (true,
                            juce::ModalCallbackFunction::create (
                                [id] (int result)
                                {
                                    if (auto* slot = GetIfAlive())
                                        slot->Answered (id, result);
                                }),
                            false);
}

void DeviceAlertSlot::CloseFor (const void* owner)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (entry != nullptr && entry->owner == owner)
        Clear (true);
}

juce::AlertWindow* DeviceAlertSlot::GetWindow() const noexcept
{
    return entry != nullptr ? entry->window.get() : nullptr;
}

bool DeviceAlertSlot::IsWaitingForAnswer() const noexcept { return entry != nullptr && ! entry->answered; }

void DeviceAlertSlot::Answered (std::uint64_t id, int result)
{
    if (entry == nullptr || entry->id != id || entry->answered)
        return;

    entry->answered = true;

    int chosen = -1;
    if (auto* list = entry->window->getComboBoxComponent (listName))
        chosen = list->getSelectedItemIndex();

    // Answered, it stays in the slot, out of sight, until the next alert or its editor goes.
    entry->window->setVisible (false);

    if (auto answer = std::move (entry->answer))
        answer (result, chosen);
}

void DeviceAlertSlot::Clear (bool dismiss)
{
    if (entry == nullptr)
        return;

    // Out of the slot first: the dismissal may show the next alert.
    auto gone = std::move (entry);
    const bool unanswered = ! gone->answered;
    auto dismissal = std::move (gone->dismissal);

    gone->window->setLookAndFeel (nullptr);
    gone.reset();

    if (dismiss && unanswered && dismissal)
        dismissal();
}
