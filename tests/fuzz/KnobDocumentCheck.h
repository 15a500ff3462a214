#pragma once

#include "FuzzRequire.h"
#include "presets/KnobDocument.h"

#include <cmath>

// What the processor applies of a document it read: knob steps within the knob count and
// with finite values, in any number.
inline void CheckKnobDocument (const juce::XmlElement& root)
{
    constexpr int knobCount = 20;
    const KnobDocument document (knobCount);

    const auto empty = document.CountEmptyKnobs (root);
    FUZZ_REQUIRE (empty >= 0 && empty <= root.getNumChildElements());
    document.IsEmptyPreset (root);

    for (const auto& step : document.Read (root).steps)
    {
        if (step.kind != KnobDocument::Step::Kind::knob)
            continue;
        FUZZ_REQUIRE (step.knob >= 0 && step.knob < knobCount);
        FUZZ_REQUIRE (std::isfinite (step.value));
    }

    // What the document's texts look like to the log and the editor.
    FUZZ_REQUIRE (root.toString().length() >= 0);
}
