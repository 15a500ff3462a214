#pragma once

#include <JuceHeader.h>

// Keeps the keyboard on the component the user last clicked in a window.
//
// Under an X11 window manager a click into the plug-in's window first lets the manager
// focus the host's window; the framework then takes the keyboard back for its own window
// and, once the window system confirms that, hands it to the component that held it
// before the click. Typing would go to the field the user just left. This puts the
// keyboard back on the clicked component whenever the framework moves it elsewhere in the
// same window on its own, and takes the keyboard back once when the manager's focus for
// the click lands after the framework's. What the clicked component opens inside itself
// (a label's text editor) takes the claim over; Tab, a click on something that takes no
// keyboard and a clicked component that goes away end it. Message thread only.
class KeyboardFollowsClicks : private juce::MouseListener, private juce::KeyListener, private juce::FocusChangeListener
{
public:
    explicit KeyboardFollowsClicks (juce::Component& window);
    ~KeyboardFollowsClicks() override;

private:
    void mouseDown (const juce::MouseEvent& event) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    void globalFocusChanged (juce::Component* focused) override;

    // The component a click on clicked gives the keyboard to, as the framework picks it;
    // null when the click takes the keyboard nowhere.
    juce::Component* TakerOf (juce::Component* clicked) const;
    bool InThisWindow (const juce::Component* component) const;
    void TakeBackLostKeyboard (juce::Component& claimed);
    void Claim (juce::Component* component);

    // A component that keeps pushing the keyboard elsewhere must not make this fight it
    // for ever: after this many corrections for one click the claim ends.
    static constexpr int maxCorrections = 4;
    // How long after a click a lost keyboard counts as lost to that click.
    static constexpr juce::uint32 takeBackMs = 1000;

    juce::Component& window;
    juce::Component::SafePointer<juce::Component> claim;
    int corrections = 0;
    juce::uint32 clickedAtMs = 0;
    bool lossTakenBack = true;
};
