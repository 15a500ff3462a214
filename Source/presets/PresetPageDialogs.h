#pragma once

#include <JuceHeader.h>

#include <functional>

// What the preset page shows outside itself: its pop-up menus, the question before a
// paste replaces a file, and the system's file manager. Menus and questions are shown
// asynchronously; the answer comes later on the message thread (a menu item's id, 0 when
// dismissed; 1 for the question's first button). Tests take the place of the desktop.
class PresetPageDialogs
{
public:
    using Answer = std::function<void (int result)>;

    struct Question
    {
        juce::String title, message, okText, cancelText;
    };

    struct StandIn
    {
        std::function<void (const juce::PopupMenu&, Answer)> showMenu;
        std::function<void (const Question&, Answer)> ask;
        std::function<void (const juce::File&)> reveal;
    };

    void ShowMenu (const juce::PopupMenu& menu, Answer answer) const;
    void Ask (const Question& question, Answer answer) const;
    void Reveal (const juce::File& file) const;

    // Tests only: hand menus, questions and reveals to these instead of the desktop.
    void ReplaceForTests (StandIn replacement) { standIn = std::move (replacement); }

private:
    StandIn standIn;
};
