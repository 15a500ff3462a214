/*
 * Checks the processor's host-facing surface on a new instance per test: the old parameter
 * interface (names, step counts, reads, and which writes land in GlobalData), a processBlock that
 * returns audio and MIDI bit for bit as given, the accepted bus layouts, saving and loading state,
 * and the program name per wrapper type. Knob values reach the host only through the processor's
 * timer pass, so the helpers set the sliders and then call timerCallback directly. Writes through
 * setParameter go instead to GlobalData's knobValue and knobChanged arrays. The tests fill those
 * with a sentinel before each probe and then read them back entry by entry.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "TempFolders.h"
#include "core/GlobalData.h"
#include "core/QuellmarindovastrelProcessor.h"
#include "editor/Knob.h"

// Silences warnings for the deprecated parameter calls of juce::AudioProcessor used throughout;
// the matching end follows the anonymous namespace.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace
{
// Probe values that a store must refuse: NaN and infinity fail std::isfinite, so even an anyFinite
// row keeps them out.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Each test owns a newly constructed processor, built as a member once the TempFoldersTest base is
// in place.
class CoreProcessor : public TempFoldersTest
{
protected:
    // Gives every knob slider a value of its own and lets a timer pass publish them.
    static void SetDistinctKnobValues (QuellmarindovastrelProcessor& p)
    {
        // Sliders are set without notifying listeners, so only the explicit timerCallback below
        // publishes the values; the getParameter checks rely on that pass having run.
        for (int i = 0; i < QuellmarindovastrelProcessor::knobTotal; ++i)
            p.GetKnob (i)->setValue (ExpectedKnobValue (i), juce::dontSendNotification);
        p.timerCallback();
    }

    // Every knob gets a distinct value of 0.02 times its index plus one, so knob 0 gets 0.02 and
    // knob 9 gets 0.2; knob 2 gets 7 and knob 19 gets 3 instead.
    static float ExpectedKnobValue (int i)
    {
        if (i == 2)
            return 7.0f;
        if (i == 19)
            return 3.0f;
        return 0.02f * static_cast<float> (i + 1);
    }

    // What the host reads: the left mode knob's position spread over the host's 0..1.
    static float ExpectedHostValue (int i) { return i == 2 ? ExpectedKnobValue (i) / 11.0f : ExpectedKnobValue (i); }

    // Fills every knobValue entry with 9, a value no probe writes, and clears every change flag.
    // After one setParameter call, any entry other than 9 or any raised flag can only come from
    // that call.
    static void ForgetKnobValues (GlobalData& data)
    {
        for (auto& value : data.knobValue)
            value = 9.0f;
        for (auto& flag : data.knobChanged)
            flag = false;
    }

    std::unique_ptr<QuellmarindovastrelProcessor> processor = std::make_unique<QuellmarindovastrelProcessor>();
};

//==============================================================================
enum class Accepts
{
    // setParameter stores no probe for such a row.
    nothing,
    // Only the 0.5 probe is stored; negative, NaN and infinite values are refused.
    nonNegative,
    // Both -0.1 and 0.5 are stored; NaN and infinity are refused.
    anyFinite
};

// One host index with the name, text and step count the processor must report, and the probes it
// must store.
struct ParameterRow
{
    int index;
    const char* name;
    const char* text;
    int steps;
    Accepts accepts;
};

// Index -1 and index 40 store nothing. Only indices 0, 2, 3 and 7 report text, and that text is
// their own index. Indices past 15 still store values, though getNumParameters reports 16 and
// their names are empty.
const ParameterRow parameterRows[] = {
    { -1, "", "", 1, Accepts::nothing },
    { 0, "Input L", "0", 1, Accepts::nonNegative },
    { 2, "Mode L", "2", 12, Accepts::nothing },
    { 3, "Output L", "3", 1, Accepts::nonNegative },
    { 7, "Mix L", "7", 1, Accepts::nonNegative },
    { 8, "--------", "", 1, Accepts::anyFinite },
    { 9, "Input R", "", 1, Accepts::anyFinite },
    { 15, "Mix R", "", 1, Accepts::nonNegative },
    { 16, "", "", 1, Accepts::anyFinite },
    { 19, "", "", 1, Accepts::anyFinite },
    { 20, "", "", 1, Accepts::nonNegative },
    { 21, "", "", 1, Accepts::nonNegative },
    { 35, "", "", 1, Accepts::anyFinite },
    { 39, "", "", 1, Accepts::nonNegative },
    { 40, "", "", 1, Accepts::nothing },
};

TEST_F (CoreProcessor, HostParameterTable)
{
    auto& data = processor->GetGlobalData();
    ASSERT_TRUE (processor->KnobsCreated()) << "the constructor's timer pass creates the knobs";
    EXPECT_EQ (processor->getNumParameters(), 16);
    // Values are set after the constructor's pass, so each read below can be matched to its own
    // knob.
    SetDistinctKnobValues (*processor);

    for (const auto& row : parameterRows)
    {
        SCOPED_TRACE ("index " + std::to_string (row.index));
        EXPECT_EQ (processor->getParameterName (row.index), row.name);
        EXPECT_EQ (processor->getParameterNumSteps (row.index), row.steps);

        // getParameter reports a published knob value only for indices in the knob range; index -1
        // and anything from knobTotal up read 0.
        const bool knobExists = row.index >= 0 && row.index < QuellmarindovastrelProcessor::knobTotal;
        EXPECT_FLOAT_EQ (processor->getParameter (row.index), knobExists ? ExpectedHostValue (row.index) : 0.0f);

        // Four probes per row: a negative value, one inside 0..1, NaN and infinity.
        for (const float value : { -0.1f, 0.5f, nan, inf })
        {
            SCOPED_TRACE ("value " + std::to_string (value));
            // Reset before every probe, so each write is judged alone and not on top of the
            // previous one.
            ForgetKnobValues (data);

            processor->setParameter (row.index, value);

            // For example, index 9 stores -0.1 but index 15 does not, index 15 stores 0.5, and
            // index 2 stores nothing.
            const bool stored = (row.accepts == Accepts::anyFinite && std::isfinite (value))
                                || (row.accepts == Accepts::nonNegative && value == 0.5f);
            // Only the written index may change, and it must hold the probe exactly; every other
            // entry keeps the sentinel and its flag stays clear.
            for (int k = 0; k < GlobalData::knobValueCount; ++k)
            {
                const bool here = stored && k == row.index;
                EXPECT_EQ (data.knobValue[static_cast<size_t> (k)].load(), here ? value : 9.0f) << "entry " << k;
                EXPECT_EQ (data.knobChanged[static_cast<size_t> (k)].load(), here) << "flag " << k;
            }
            // knobChanged is longer than knobValue, and a host write must never raise the flags
            // past the value entries.
            for (int k = GlobalData::knobValueCount; k < GlobalData::knobChangedCount; ++k)
                EXPECT_FALSE (data.knobChanged[static_cast<size_t> (k)].load()) << "flag " << k;

            // The text names the parameter, never its value; the slider is left to the timer.
            EXPECT_EQ (processor->getParameterText (row.index), row.text);
            // The host read is unchanged by the write, since setParameter fills GlobalData and not
            // the slider that getParameter reports.
            EXPECT_FLOAT_EQ (processor->getParameter (row.index), knobExists ? ExpectedHostValue (row.index) : 0.0f);
        }
    }
    // The first index past the knobs reads 0, and a far index has an empty name.
    EXPECT_EQ (processor->getParameter (QuellmarindovastrelProcessor::knobTotal), 0.0f);
    EXPECT_EQ (processor->getParameterName (1000), "");
}

TEST_F (CoreProcessor, ProcessBlockLeavesTheBufferBitExact)
{
    juce::AudioBuffer<float> buffer (2, 512);
    // A fixed seed, so every run feeds the same samples.
    juce::Random random (42);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
    // Special values placed among the random samples: negative zero, the smallest denormal, NaN
    // and negative infinity.
    buffer.setSample (0, 0, -0.0f);
    buffer.setSample (0, 1, std::numeric_limits<float>::denorm_min());
    buffer.setSample (1, 2, nan);
    buffer.setSample (1, 3, -inf);

    juce::AudioBuffer<float> original;
    original.makeCopyOf (buffer);
    juce::MidiBuffer midi;
    // One note-on at sample 10; it must still be in the MIDI buffer afterward.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 10);

    processor->prepareToPlay (48000.0, 512);
    processor->processBlock (buffer, midi);

    // memcmp compares bit patterns, so negative zero must not turn into zero and NaN must stay the
    // same NaN, which float equality could not show.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        EXPECT_EQ (std::memcmp (buffer.getReadPointer (ch), original.getReadPointer (ch), sizeof (float) * 512), 0) << ch;
    EXPECT_EQ (midi.getNumEvents(), 1);
}

TEST_F (CoreProcessor, BusLayoutsOnlyMatchingMonoOrStereo)
{
    using Set = juce::AudioChannelSet;
    // Supported only where input and output use the same set and that set is mono or stereo;
    // mixed, disabled and multichannel sets are refused.
    const struct
    {
        Set in, out;
        bool supported;
    } cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::disabled(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
    };

    for (const auto& c : cases)
    {
        // Each layout has exactly one input bus and one output bus.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor->isBusesLayoutSupported (layout), c.supported)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

//==============================================================================
TEST_F (CoreProcessor, StateRoundTripsIntoAFreshProcessor)
{
    SetDistinctKnobValues (*processor);
    processor->GetGlobalData().autoGain = true;
    // dualMono is saved as false, and the fresh processor is given true before loading, so the
    // false it ends with can only come from the state.
    processor->GetGlobalData().dualMono = false;

    juce::MemoryBlock state;
    processor->getStateInformation (state);

    QuellmarindovastrelProcessor fresh;
    fresh.GetGlobalData().dualMono = true;
    fresh.setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    // Knobs 0 to 19 come back both on their sliders and in the host read, so knob 2 reads 7 on the
    // slider and 7/11 from getParameter.
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_FLOAT_EQ (static_cast<float> (fresh.GetKnob (i)->getValue()), ExpectedKnobValue (i)) << "knob " << i;
        EXPECT_FLOAT_EQ (fresh.getParameter (i), ExpectedHostValue (i)) << "knob " << i;
    }
    // Knobs from 20 up keep slider value 0 in the fresh processor, because the state holds only 20
    // knobs.
    for (int i = 20; i < QuellmarindovastrelProcessor::knobTotal; ++i)
        EXPECT_EQ (fresh.GetKnob (i)->getValue(), 0.0) << "only the 20 stored knobs travel: " << i;

    EXPECT_TRUE (fresh.GetGlobalData().autoGain.load());
    EXPECT_FALSE (fresh.GetGlobalData().dualMono.load());
}

TEST_F (CoreProcessor, BrokenStateBlobsChangeNothing)
{
    SetDistinctKnobValues (*processor);
    juce::MemoryBlock valid;
    processor->getStateInformation (valid);

    QuellmarindovastrelProcessor target;
    auto& data = target.GetGlobalData();

    // Captures everything a load could touch on the target: each slider and host read, all
    // GlobalData knob entries and flags, the auto-gain and dual-mono flags with their requests,
    // and whether a full sync is pending.
    const auto snapshot = [&] {
        std::vector<double> values;
        for (int i = 0; i < QuellmarindovastrelProcessor::knobTotal; ++i)
        {
            values.push_back (target.GetKnob (i)->getValue());
            values.push_back (target.getParameter (i));
        }
        for (const auto& v : data.knobValue)
            values.push_back (v.load());
        for (const auto& f : data.knobChanged)
            values.push_back (f.load());
        for (const auto* f : { &data.autoGain, &data.autoGainChanged, &data.dualMono, &data.dualMonoOnRequest,
                               &data.dualMonoOffRequest, &data.dualMonoOnEditorRequest, &data.dualMonoOffEditorRequest })
            values.push_back (f->load());
        values.push_back (target.IsFullSyncPending());
        return values;
    };
    // Taken on the untouched target; every broken blob must leave exactly this.
    const auto before = snapshot();

    std::vector<std::vector<char>> blobs;
    juce::Random random (7);
    // Random blobs of 1, 8, 9, 64 and 4096 bytes from a fixed seed.
    for (const int size : { 1, 8, 9, 64, 4096 })
    {
        std::vector<char> blob (static_cast<size_t> (size));
        for (auto& b : blob)
            b = static_cast<char> (random.nextInt (256));
        blobs.push_back (blob);
    }

    // Every cut of a valid state that loses its closing tag.
    const auto* bytes = static_cast<const char*> (valid.getData());
    const std::string whole (bytes, valid.getSize());
    const auto lastClose = whole.rfind ('>');
    ASSERT_NE (lastClose, std::string::npos);
    // Lengths 1, 4, 7 and so on up to lastClose, so every cut stops before the final '>' byte.
    // With lastClose at 100, the longest cut is 100 bytes and ends just before it.
    for (size_t length = 1; length <= lastClose; length += 3)
        blobs.emplace_back (bytes, bytes + length);

    // A valid header whose text claims more bytes than the blob has.
    std::vector<char> lying (bytes, bytes + 8);
    lying.push_back ('<');
    blobs.push_back (lying);

    // A null pointer, a zero size and a negative size must each be ignored.
    target.setStateInformation (nullptr, 0);
    target.setStateInformation (valid.getData(), 0);
    target.setStateInformation (valid.getData(), -5);
    EXPECT_EQ (snapshot(), before) << "empty";

    for (const auto& blob : blobs)
    {
        // Every blob goes to the same target in turn, and ASSERT stops at the first one that
        // changes anything, so no later blob is judged on an already altered target.
        target.setStateInformation (blob.data(), static_cast<int> (blob.size()));
        ASSERT_EQ (snapshot(), before) << "blob of " << blob.size() << " bytes: " << std::string (blob.begin() + 8, blob.end());
    }
}
} // namespace

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// VST3 hosts list the one program by name and report an empty name as a broken list;
// the other formats keep the empty name.
TEST_F (CoreProcessor, OnlyTheVst3ModuleNamesItsProgram)
{
    // A processor made with no wrapper type reports one program with an empty name.
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getProgramName (0), "");

    // The wrapper type applies to the next processor constructed. It is set just before
    // make_unique and reset to undefined right after, so later processors are unaffected.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    const auto vst3 = std::make_unique<QuellmarindovastrelProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    EXPECT_EQ (vst3->getNumPrograms(), 1);
    EXPECT_EQ (vst3->getProgramName (0), "Default");
}
