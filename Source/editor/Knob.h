#pragma once

#include <JuceHeader.h>

// The rotary slider of one device control (and of the editor's load animation).
// It draws nothing itself: its creator sets range and style, and the film-strip
// look-and-feel draws it.
class Knob : public juce::Slider
{
public:
    explicit Knob (int knobId);
    ~Knob() override;

    void startedDragging() override;
    void stoppedDragging() override;

    // The editor timer leaves a knob alone while the user drags it.
    bool IsDragging() const noexcept { return dragging; }
    int GetId() const noexcept { return id; }

private:
    int id;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
