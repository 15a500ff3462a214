/*
 * Tests how KnobDocument reads a preset's XML into a recall: which element names count as knobs,
 * which texts are read as finite numbers, when a preset counts as empty, and which steps a recall
 * keeps, in document order, along with its error and empty-text flags. Every test shares one
 * document object built for 20 knobs. Each test builds its XML from name and text pairs with the
 * PresetTestSupport helpers and parses it with the framework's parser.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PresetTestSupport.h"
#include "core/Conversions.h"
#include "presets/KnobDocument.h"

namespace
{
using namespace PresetTestSupport;
using Kind = KnobDocument::Step::Kind;

// With 20, Knob0 to Knob19 are the only knob names, as the cases below show by accepting Knob19
// and refusing Knob20.
const KnobDocument document (20);

// The tests dereference the result without a check, so every set of children they pass must give
// well-formed XML.
std::unique_ptr<juce::XmlElement> Parse (const Children& children)
{
    return juce::parseXML (juce::String (RootText (children)));
}

// The knob steps of a recall as "index=value" texts, in order.
std::vector<std::string> KnobSteps (const KnobDocument::Recall& recall)
{
    // Dual mono and auto gain steps are dropped, so a test compares only the order and values of
    // knob steps; "0.5" comes out as "0=0.5" for Knob0.
    std::vector<std::string> steps;
    for (const auto& step : recall.steps)
        if (step.kind == Kind::knob)
            steps.push_back (std::to_string (step.knob) + "=" + FloatToString (step.value));
    return steps;
}

TEST (PresetDocument, OnlyExactKnobNamesWithinTheKnobCountAreKnobs)
{
    // A name must be "Knob" followed by a plain decimal index with no sign, no leading zero and no
    // suffix, and the index must lie below the knob count, or the result is -1.
    const struct
    {
        const char* name;
        int index;
    } cases[] = {
        // Only names an element can have: "Knob 3" or "Knob+3" never come out of a file.
        { "Knob0", 0 },   { "Knob19", 19 },   { "Knob20", -1 }, { "Knob07", -1 },  { "Knob-1", -1 },
        { "Knob", -1 },   { "knob3", -1 },    { "Knob3x", -1 }, { "Knob3.0", -1 }, { "Knob99999999999", -1 },
        { "Knob-0", -1 }, { "AutoGain", -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (document.KnobIndexOf (juce::XmlElement (c.name)), c.index) << c.name;
}

TEST (PresetDocument, TextsThatAreNoFiniteNumberAreNeitherCountedNorApplied)
{
    // 18 zeros and two non-finite texts: only the zeros count, so the document is
    // not empty; only the readable knobs are applied, and no error is counted.
    auto children = KnobChildren ([] (int) { return "0"; });
    // Two of the 20 standard knobs get non-finite texts, which leaves 18 zeros for CountEmptyKnobs
    // to report.
    children[18].second = "nan";
    children[19].second = "-inf";
    // These repeat the names Knob3 to Knob7 after the standard knobs. Only Knob7's " 0.25 dB" is
    // read, despite its leading blank and unit, so the expected steps end with "7=0.25"; the
    // infinity, the value beyond float range, the hexadecimal form and the plain word are all
    // skipped.
    children.emplace_back ("Knob3", "inf");
    children.emplace_back ("Knob4", "1e39");
    children.emplace_back ("Knob5", "0x1p3");
    children.emplace_back ("Knob6", "text");
    children.emplace_back ("Knob7", " 0.25 dB");

    const auto root = Parse (children);
    EXPECT_EQ (document.CountEmptyKnobs (*root), 18);
    // Eighteen zeros are not enough: an empty preset needs more than 18, as a later test shows.
    EXPECT_FALSE (document.IsEmptyPreset (*root));

    std::vector<std::string> expected;
    for (int i = 0; i < 18; ++i)
        expected.push_back (std::to_string (i) + "=0");
    expected.push_back ("7=0.25");

    const auto recall = document.Read (*root);
    EXPECT_EQ (KnobSteps (recall), expected);
    // Unreadable texts neither raise the error flag nor count as empty knob texts.
    EXPECT_FALSE (recall.anyError);
    EXPECT_FALSE (recall.anyEmptyKnobText);
}

TEST (PresetDocument, RecallKeepsDocumentOrderAndFlagsErrorsAndEmptyTexts)
{
    // Eight children give six steps: "Extra" is not a step at all, and Knob1's empty text gives no
    // knob step but sets anyEmptyKnobText. The repeated DualMono and Knob0 stay as separate steps
    // in their places.
    const auto root = Parse ({ { "DualMono", "1" },
                               { "Knob0", "0.5" },
                               { "Extra", "0.9" },
                               { "Knob2", "13" },
                               { "AutoGain", "yes" },
                               { "Knob1", "" },
                               { "DualMono", "0" },
                               { "Knob0", "0.25" } });
    const auto recall = document.Read (*root);

    ASSERT_EQ (recall.steps.size(), 6u);
    EXPECT_EQ (recall.steps[0].kind, Kind::dualMono);
    EXPECT_TRUE (recall.steps[0].on);
    EXPECT_EQ (recall.steps[3].kind, Kind::autoGain);
    EXPECT_FALSE (recall.steps[3].on) << "only the text \"1\" switches on";
    EXPECT_EQ (recall.steps[4].kind, Kind::dualMono);
    EXPECT_FALSE (recall.steps[4].on);
    EXPECT_EQ (KnobSteps (recall), (std::vector<std::string> { "0=0.5", "2=13", "0=0.25" }));
    // The out-of-range 13 is still applied as a step; it only sets the flag.
    EXPECT_TRUE (recall.anyError) << "13 is above 12";
    EXPECT_TRUE (recall.anyEmptyKnobText);
}

TEST (PresetDocument, ErrorBoundsAreZeroAndTwelveInclusive)
{
    const struct
    {
        const char* text;
        bool error;
    } cases[] = { { "0", false }, { "12", false }, { "-0", false }, { "-0.001", true }, { "12.001", true } };

    // Each case is a one-knob document; "-0" counts as within the bounds.
    for (const auto& c : cases)
        EXPECT_EQ (document.Read (*Parse ({ { "Knob1", c.text } })).anyError, c.error) << c.text;
}

TEST (PresetDocument, EmptyMeansMoreThanEighteenKnobsAtZeroOrBelow)
{
    for (const int zeros : { 18, 19, 20 })
    {
        // Below the count the texts alternate between "0" and "-0.5", so zeros and negatives both
        // count; the rest are 0.5. Of 18, 19 and 20 such knobs, only 19 and 20 make the preset
        // empty.
        const auto root = Parse (KnobChildren ([zeros] (int i) { return i < zeros ? (i % 2 ? "-0.5" : "0") : "0.5"; }));
        EXPECT_EQ (document.IsEmptyPreset (*root), zeros > 18) << zeros;
    }

    // Empty texts are no zeros.
    auto children = KnobChildren ([] (int i) { return i < 18 ? "0" : ""; });
    // Eighteen zeros plus two empty texts make 18 counted knobs, which is not enough for an empty
    // preset.
    EXPECT_FALSE (document.IsEmptyPreset (*Parse (children)));
}
} // namespace
