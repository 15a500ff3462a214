/*
 * Writes and reads the Root document of knob values. Build writes one "Knob<i>" child per knob,
 * and BuildHostState appends the two switches after them. Read walks the children in document
 * order and turns each recognised one into a Step, using KnobIndexOf to accept only exact knob
 * names. It flags out-of-range values and empty knob text but changes nothing itself.
 */
#include "presets/KnobDocument.h"

#include "core/Conversions.h"

std::unique_ptr<juce::XmlElement> KnobDocument::Build (const std::vector<float>& values) const
{
    auto root = std::make_unique<juce::XmlElement> ("Root");

    for (int i = 0; i < knobCount; ++i)
    {
        // Missing values are written as 0, and values beyond knobCount are not written.
        const auto value = static_cast<size_t> (i) < values.size() ? values[static_cast<size_t> (i)] : 0.0f;
        root->createNewChildElement ("Knob" + juce::String (i))->addTextElement (FloatToString (value));
    }

    return root;
}

std::unique_ptr<juce::XmlElement> KnobDocument::BuildHostState (const std::vector<float>& values, bool autoGain,
                                                                bool dualMono) const
{
    auto root = Build (values);
    root->createNewChildElement ("AutoGain")->addTextElement (autoGain ? "1" : "0");
    root->createNewChildElement ("DualMono")->addTextElement (dualMono ? "1" : "0");
    return root;
}

int KnobDocument::KnobIndexOf (const juce::XmlElement& child) const
{
    const auto& name = child.getTagName();

    if (! name.startsWith ("Knob"))
        return -1;

    const auto digits = name.substring (4);

    // At most 9 digits, so getIntValue cannot overflow an int (the largest is 999999999).
    if (digits.isEmpty() || digits.length() > 9 || ! digits.containsOnly ("0123456789"))
        return -1;

    const auto index = digits.getIntValue();

    // "Knob07" is no knob's name.
    if (index >= knobCount || juce::String (index) != digits)
        return -1;

    // Always 0..knobCount-1 here: the digits-only check rules out a sign.
    return index;
}

int KnobDocument::CountEmptyKnobs (const juce::XmlElement& root) const
{
    int count = 0;

    for (const auto* child : root.getChildIterator())
        if (KnobIndexOf (*child) >= 0)
            if (const auto value = StringToFloat (child->getAllSubText().toStdString()); value && *value <= 0.0f)
                ++count;

    return count;
}

KnobDocument::Recall KnobDocument::Read (const juce::XmlElement& root) const
{
    Recall recall;

    for (const auto* child : root.getChildIterator())
    {
        const auto& name = child->getTagName();
        const auto text = child->getAllSubText();

        if (name == "AutoGain")
        {
            // Any text other than exactly "1" reads as off, including empty text and "true".
            recall.steps.push_back ({ Step::Kind::autoGain, -1, 0.0f, text == "1" });
        }
        else if (name == "DualMono")
        {
            recall.steps.push_back ({ Step::Kind::dualMono, -1, 0.0f, text == "1" });
        }
        else if (const auto index = KnobIndexOf (*child); index >= 0)
        {
            if (text.isEmpty())
            {
                // Empty knob text is flagged but applies nothing; the knob keeps its current
                // value.
                recall.anyEmptyKnobText = true;
                continue;
            }

            // Refuses nan and inf as well as text that is no number.
            const auto value = StringToFloat (text.toStdString());

            // Text that does not parse is skipped without setting either flag.
            if (! value)
                continue;

            // Out-of-range values still produce a step. For example, 12.5 sets anyError and is
            // applied as 12.5.
            if (*value < lowestValue || *value > highestValue)
                recall.anyError = true;

            recall.steps.push_back ({ Step::Kind::knob, index, *value, false });
        }
    }

    return recall;
}
