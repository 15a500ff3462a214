#pragma once

#include <JuceHeader.h>

#include <memory>
#include <vector>

// The "Root" document of knob values that the host state and the preset files share:
// one "Knob<i>" child per knob, and in the host state the two switches after them.
// Reading never changes anything; it tells the caller what a recall would apply.
class KnobDocument
{
public:
    // A recall in which more knobs than this are at zero or below counts as empty.
    static constexpr int emptyPresetLimit = 18;

    // Knob values outside this range are applied, but cancel the full synchronisation.
    static constexpr float lowestValue = 0.0f;
    static constexpr float highestValue = 12.0f;

    struct Step
    {
        enum class Kind
        {
            knob,
            autoGain,
            dualMono
        };

        Kind kind;
        int knob = -1;
        float value = 0.0f;
        bool on = false;
    };

    // What a document asks to apply, in document order (a repeated child is applied again).
    struct Recall
    {
        std::vector<Step> steps;
        bool anyError = false;
        bool anyEmptyKnobText = false;
    };

    explicit KnobDocument (int numberOfKnobs) noexcept : knobCount (numberOfKnobs) {}

    // One child per knob, from values[0] on; a knob without a value is written as 0.
    std::unique_ptr<juce::XmlElement> Build (const std::vector<float>& values) const;

    // The host state: the knob children, then "AutoGain" and "DualMono".
    std::unique_ptr<juce::XmlElement> BuildHostState (const std::vector<float>& values, bool autoGain,
                                                      bool dualMono) const;

    // The knob that a child names ("Knob0" .. "Knob<count - 1>", exactly), or -1.
    int KnobIndexOf (const juce::XmlElement& child) const;

    // Knob children whose text reads as a number of 0 or less.
    int CountEmptyKnobs (const juce::XmlElement& root) const;

    bool IsEmptyPreset (const juce::XmlElement& root) const { return CountEmptyKnobs (root) > emptyPresetLimit; }

    Recall Read (const juce::XmlElement& root) const;

private:
    int knobCount;
};
