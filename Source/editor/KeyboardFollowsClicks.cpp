#include "editor/KeyboardFollowsClicks.h"

KeyboardFollowsClicks::KeyboardFollowsClicks (juce::Component& owner) : window (owner)
{
    window.addMouseListener (this, true);
    window.addKeyListener (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

KeyboardFollowsClicks::~KeyboardFollowsClicks()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    window.removeKeyListener (this);
    window.removeMouseListener (this);
}

void KeyboardFollowsClicks::mouseDown (const juce::MouseEvent& event)
{
    Claim (TakerOf (event.originalComponent));
    clickedAtMs = juce::Time::getMillisecondCounter();
    lossTakenBack = false;
}

bool KeyboardFollowsClicks::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Only keys that no component used come here; Tab then moves the keyboard on, which
    // is the user's own choice.
    if (key.isKeyCode (juce::KeyPress::tabKey))
        Claim (nullptr);
    return false;
}

void KeyboardFollowsClicks::globalFocusChanged (juce::Component* focused)
{
    auto* claimed = claim.getComponent();
    if (claimed == nullptr || focused == claimed)
        return;

    if (! claimed->isShowing() || ! claimed->isEnabled() || ! claimed->getWantsKeyboardFocus())
    {
        Claim (nullptr);
        return;
    }

    if (focused == nullptr)
    {
        TakeBackLostKeyboard (*claimed);
        return;
    }

    // Another window of ours (a menu, a question): the keyboard comes back through the
    // window system, and then this window's own choice is corrected.
    if (! InThisWindow (focused))
        return;

    // What the click opened inside the clicked component, such as a label's editor.
    if (claimed->isParentOf (focused))
    {
        Claim (focused);
        return;
    }

    if (++corrections > maxCorrections)
    {
        Claim (nullptr);
        return;
    }

    claimed->grabKeyboardFocus();
}

void KeyboardFollowsClicks::TakeBackLostKeyboard (juce::Component& claimed)
{
    // The window manager focuses the host's window for the click, and when that lands
    // after the framework has taken the keyboard for the click, this window is left
    // without it. Only right after a click, and once: later the user may have moved the
    // keyboard elsewhere on purpose.
    if (lossTakenBack || juce::Time::getMillisecondCounter() - clickedAtMs > takeBackMs)
        return;

    lossTakenBack = true;
    claimed.grabKeyboardFocus();
}

juce::Component* KeyboardFollowsClicks::TakerOf (juce::Component* clicked) const
{
    for (auto* component = clicked; component != nullptr; component = component->getParentComponent())
    {
        if (component->getWantsKeyboardFocus() && component->isEnabled())
            return component->getMouseClickGrabsKeyboardFocus() ? component : nullptr;
        if (component == &window)
            break;
    }
    return nullptr;
}

bool KeyboardFollowsClicks::InThisWindow (const juce::Component* component) const
{
    return component->getTopLevelComponent() == window.getTopLevelComponent();
}

void KeyboardFollowsClicks::Claim (juce::Component* component)
{
    claim = component;
    corrections = 0;
}
