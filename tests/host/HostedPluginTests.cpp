// Loads the BUILT plug-in binaries (the VST3 bundle and the VST 2 shared object)
// through the framework's hosting classes and checks what a host sees of them. Every
// check runs against both formats; where a format cannot carry something, the
// expectation says so in the format's row below.

#include "PluginArtefacts.h"
#include "HostTestEnvironment.h"
#include "NetworkSandbox.h"
#include "PluginLoader.h"
#include "PluginReport.h"
#include "PluginStateLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

namespace
{
using quell::hosttest::pumpMessages;

using quell::hosttest::blockSize;
using quell::hosttest::sampleRate;
constexpr int knobsInState = 20;
constexpr int continuous = 0x7fffffff; // the framework's "no step count known"

//==============================================================================
struct FormatCase
{
    const char* label;
    const char* artefact;
    const char* formatName;

    // How the format renders version 2.3.10. VST 2 only carries an integer, which the
    // framework's host decodes into four fields.
    const char* version;

    // VST 2 has no field for a parameter's step count at all; VST3 carries one
    // (stepCount = steps - 1, where 0 means continuous).
    bool carriesStepCounts;

    // VST3 lists the host's bypass switch among the parameters; VST 2 keeps it apart.
    bool listsBypassParameter;

    // A VST3 host learns of programs only through a program-change parameter, which
    // the framework's plug-in side publishes for two or more programs: a plug-in with
    // exactly one program shows none. VST 2 reports the count itself.
    int programs;
};

// Names the case in gtest's messages instead of dumping its bytes.
void PrintTo (const FormatCase& format, std::ostream* out) { *out << format.label; }

const FormatCase vst3Case { "VST3", QUELL_VST3_ARTEFACT, "VST3", "2.3.10", true, true, 0 };
const FormatCase vst2Case { "VST2", QUELL_VST2_ARTEFACT, "VST", "2.3.10.0", false, false, 1 };

struct ParameterRow
{
    int index;
    const char* name;
    const char* text;
    int steps;
};

// What the plug-in declares. Its texts are fixed per parameter, whatever the value.
constexpr ParameterRow declaredParameters[] = {
    { 0, "Input L", "0", 1 },     { 1, "Attack L", "1", 1 },  { 2, "Mode L", "2", 12 },     { 3, "Output L", "3", 1 },
    { 4, "Threshold", "4", 1 },   { 5, "Release L", "5", 1 }, { 6, "Sidechain L", "6", 1 }, { 7, "Mix L", "7", 1 },
    { 8, "--------", "", 1 },     { 9, "Input R", "", 1 },    { 10, "Attack R", "", 1 },    { 11, "Output R", "", 1 },
    { 12, "Threshold R", "", 1 }, { 13, "Release R", "", 1 }, { 14, "Sidechain R", "", 1 }, { 15, "Mix R", "", 1 },
};

constexpr int declaredParameterCount = static_cast<int> (std::size (declaredParameters));

// The step count a host can read back. A declared count of 1 reaches VST3 as
// stepCount 0, which the format defines as continuous, so only "Mode L" keeps its 12.
// The framework's VST3 plug-in side sends a step count only for a parameter that the
// plug-in also reports as discrete; without that, "Mode L" reads back as continuous.
int stepsAHostSees (const FormatCase& format, const ParameterRow& row)
{
    if (! format.carriesStepCounts || row.steps <= 1)
        return continuous;

    return row.steps;
}

//==============================================================================
juce::MemoryBlock hostState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock block;
    instance.getStateInformation (block);
    return block;
}

void restore (juce::AudioPluginInstance& instance, const juce::MemoryBlock& block)
{
    instance.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

juce::MemoryBlock toPluginState (const juce::XmlElement& document)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (document, block);
    return block;
}

std::unique_ptr<juce::XmlElement> pluginDocument (const FormatCase& format, const juce::MemoryBlock& hostBlob)
{
    const auto own = quell::host::extractPluginState (format.formatName, hostBlob);

    if (! own.has_value() || own->isEmpty())
        return nullptr;

    return juce::AudioProcessor::getXmlFromBinary (own->getData(), static_cast<int> (own->getSize()));
}

juce::StringArray expectedStateTags()
{
    juce::StringArray tags;

    for (int i = 0; i < knobsInState; ++i)
        tags.add ("Knob" + juce::String (i));

    tags.add ("AutoGain");
    tags.add ("DualMono");
    return tags;
}

std::optional<double> numberIn (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
        return std::nullopt;

    const auto value = trimmed.getDoubleValue();
    return std::isfinite (value) ? std::optional<double> (value) : std::nullopt;
}

// The plug-in's document: a "Root" with the twenty knobs, then the two switches, each
// knob a number inside the knob's range and each switch "0" or "1".
testing::AssertionResult isKnobDocument (const juce::XmlElement* document)
{
    if (document == nullptr)
        return testing::AssertionFailure() << "the plug-in's state does not unpack to XML";

    if (! document->hasTagName ("Root"))
        return testing::AssertionFailure() << "root element is <" << document->getTagName() << ">";

    juce::StringArray tags;

    for (const auto* child : document->getChildIterator())
        tags.add (child->getTagName());

    if (tags != expectedStateTags())
        return testing::AssertionFailure() << "children are " << tags.joinIntoString (", ");

    for (int i = 0; i < knobsInState; ++i)
    {
        const auto text = document->getChildElement (i)->getAllSubText();
        const auto value = numberIn (text);
        const auto top = (i == 2 || i == 19) ? 11.0 : 1.0;

        if (! value.has_value() || *value < 0.0 || *value > top)
            return testing::AssertionFailure() << "Knob" << i << " holds \"" << text << "\"";
    }

    for (const auto* tag : { "AutoGain", "DualMono" })
    {
        const auto text = document->getChildByName (tag)->getAllSubText();

        if (text != "0" && text != "1")
            return testing::AssertionFailure() << tag << " holds \"" << text << "\"";
    }

    return testing::AssertionSuccess();
}

// A session for the plug-in with every knob away from zero and on its own grid:
// hundredths in 0..1, whole numbers for the two mode knobs.
double sessionKnobValue (int index)
{
    if (index == 2)
        return 5.0;

    if (index == 19)
        return 7.0;

    return (index + 1) / 100.0;
}

juce::XmlElement makeSessionDocument()
{
    juce::XmlElement root ("Root");

    for (int i = 0; i < knobsInState; ++i)
        root.createNewChildElement ("Knob" + juce::String (i))->addTextElement (juce::String (sessionKnobValue (i)));

    root.createNewChildElement ("AutoGain")->addTextElement ("1");
    root.createNewChildElement ("DualMono")->addTextElement ("1");
    return root;
}

testing::AssertionResult holdsSessionValues (const juce::XmlElement* document)
{
    if (auto structure = isKnobDocument (document); ! structure)
        return structure;

    for (int i = 0; i < knobsInState; ++i)
    {
        const auto value = numberIn (document->getChildElement (i)->getAllSubText());

        if (std::abs (*value - sessionKnobValue (i)) > 1.0e-5)
            return testing::AssertionFailure() << "Knob" << i << " is " << *value << ", not " << sessionKnobValue (i);
    }

    for (const auto* tag : { "AutoGain", "DualMono" })
        if (document->getChildByName (tag)->getAllSubText() != "1")
            return testing::AssertionFailure() << tag << " was not restored";

    return testing::AssertionSuccess();
}

//==============================================================================
// A sine with noise on top, different on each channel, continuing across blocks.
class TestSignal
{
public:
    void fill (juce::AudioBuffer<float>& buffer)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            auto* samples = buffer.getWritePointer (channel);

            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto t = static_cast<double> (position + i) / sampleRate;
                const auto sine =
                    0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * (997.0 + 110.0 * channel) * t);
                samples[i] = static_cast<float> (sine) + 0.2f * (random.nextFloat() - 0.5f);
            }
        }

        position += buffer.getNumSamples();
    }

private:
    juce::Random random { 20240611 };
    juce::int64 position = 0;
};

// Runs blocks of the given sizes through the instance and checks every output sample
// equals its input sample bit for bit.
testing::AssertionResult passesAudioUnchanged (juce::AudioPluginInstance& instance, TestSignal& signal,
                                               std::initializer_list<int> blockSizes)
{
    const auto channels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    int blockNumber = 0;

    for (const auto samples : blockSizes)
    {
        juce::AudioBuffer<float> input (channels, samples);
        signal.fill (input);

        juce::AudioBuffer<float> buffer (input);
        juce::MidiBuffer midi;
        instance.processBlock (buffer, midi);

        for (int channel = 0; channel < channels; ++channel)
        {
            const auto* in = input.getReadPointer (channel);
            const auto* out = buffer.getReadPointer (channel);

            if (std::memcmp (in, out, sizeof (float) * static_cast<size_t> (samples)) == 0)
                continue;

            int i = 0;
            while (std::memcmp (in + i, out + i, sizeof (float)) == 0)
                ++i;

            return testing::AssertionFailure() << "block " << blockNumber << " (" << samples << " samples), channel "
                                               << channel << ", sample " << i << ": in " << in[i] << ", out " << out[i];
        }

        ++blockNumber;
    }

    return testing::AssertionSuccess();
}

//==============================================================================
class HostedPlugin : public testing::TestWithParam<FormatCase>
{
protected:
    // The first instance in the process searches the network for its device.
    void SetUp() override { REQUIRE_PRIVATE_NETWORK(); }

    const FormatCase& format() const { return GetParam(); }

    juce::File artefact() const { return juce::File (format().artefact); }

    // Fails the test (through the caller's ASSERT on nullptr) with the host's reason.
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        lastError.clear();
        auto instance = loader.load (artefact(), sampleRate, blockSize, lastError);

        if (instance == nullptr)
            ADD_FAILURE() << "cannot load " << artefact().getFullPathName() << ": " << lastError;

        return instance;
    }

    // A host blob of this format in which the plug-in's own state is `pluginState`.
    juce::MemoryBlock deliveringToPlugin (juce::AudioPluginInstance& instance, const juce::MemoryBlock& pluginState)
    {
        const auto wrapped = quell::host::replacePluginState (format().formatName, hostState (instance), pluginState);
        EXPECT_TRUE (wrapped.has_value()) << "the host's state layout was not recognised";
        return wrapped.value_or (juce::MemoryBlock());
    }

    quell::host::PluginLoader loader;
    juce::String lastError;
};

//==============================================================================
TEST_P (HostedPlugin, ReportsItsIdentity)
{
    const auto scanned = loader.findDescription (artefact(), lastError);
    ASSERT_TRUE (scanned.has_value()) << lastError;

    auto instance = load();
    ASSERT_NE (instance, nullptr);
    const auto described = instance->getPluginDescription();

    const std::pair<const char*, juce::PluginDescription> descriptions[] = { { "scanned", *scanned },
                                                                             { "instance's", described } };

    for (const auto& [source, description] : descriptions)
    {
        SCOPED_TRACE (testing::Message() << "the " << source << " description");
        EXPECT_EQ (description.name, "Quellmarindovastrel");
        EXPECT_EQ (description.manufacturerName, "Harvelt Audio Werkhaus");
        EXPECT_EQ (description.version, format().version);
        EXPECT_EQ (description.pluginFormatName, format().formatName);
        EXPECT_FALSE (description.isInstrument);
        EXPECT_NE (description.uniqueId, 0);
    }

    // A host recalls a saved project's plug-in by this identity, so scanning and
    // instantiating must agree on it.
    EXPECT_EQ (described.uniqueId, scanned->uniqueId);
    EXPECT_EQ (described.createIdentifierString(), scanned->createIdentifierString());
    EXPECT_EQ (instance->getName(), "Quellmarindovastrel");

    if (juce::String (format().formatName) == "VST")
    {
        EXPECT_EQ (described.uniqueId, static_cast<int> (juce::ByteOrder::bigEndianInt ("Zedo")))
            << "a VST 2 plug-in's id is its four-letter plug-in code";
    }
}

TEST_P (HostedPlugin, HasOneStereoInputAndOneStereoOutputBus)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getBusCount (true), 1);
    EXPECT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 2);
    EXPECT_EQ (instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);

    for (const auto& bus : quell::host::describeBuses (*instance))
    {
        SCOPED_TRACE (bus.isInput ? "input bus" : "output bus");
        EXPECT_EQ (bus.numChannels, 2);
        EXPECT_EQ (bus.layoutName, juce::AudioChannelSet::stereo().getDescription());
        EXPECT_TRUE (bus.enabled);
    }
}

TEST_P (HostedPlugin, ListsItsParametersWithNamesTextsAndSteps)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    const auto parameters = quell::host::describeParameters (*instance);
    const auto extra = format().listsBypassParameter ? 1 : 0;
    ASSERT_EQ (static_cast<int> (parameters.size()), declaredParameterCount + extra);

    for (const auto& row : declaredParameters)
    {
        const auto& seen = parameters[static_cast<size_t> (row.index)];
        SCOPED_TRACE (testing::Message() << "parameter " << row.index << " \"" << row.name << "\"");

        EXPECT_EQ (seen.name, row.name);
        EXPECT_EQ (seen.text, row.text);
        EXPECT_EQ (seen.numSteps, stepsAHostSees (format(), row));
        EXPECT_EQ (seen.isDiscrete, stepsAHostSees (format(), row) != continuous);
        EXPECT_FALSE (seen.isBypass);
    }

    if (format().listsBypassParameter)
    {
        // Added by the framework's VST3 side after the plug-in's own parameters.
        EXPECT_TRUE (parameters.back().isBypass);
        EXPECT_EQ (parameters.back().numSteps, 2);
    }
}

TEST_P (HostedPlugin, ParameterTextsDoNotFollowTheValue)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    const auto& parameters = instance->getParameters();
    ASSERT_GE (parameters.size(), declaredParameterCount);

    // Values the plug-in accepts (its mode knob ignores the host); let its timer see them.
    for (const auto& row : declaredParameters)
        parameters[row.index]->setValue (row.index % 2 == 0 ? 0.25f : 0.75f);

    pumpMessages (150);

    for (const auto& row : declaredParameters)
    {
        SCOPED_TRACE (testing::Message() << "parameter " << row.index << " \"" << row.name << "\"");
        const auto* parameter = parameters[row.index];
        EXPECT_EQ (parameter->getCurrentValueAsText(), row.text);

        // Only VST3 asks the plug-in for the text of an arbitrary value; the framework's
        // VST 2 host formats such values itself.
        if (juce::String (format().formatName) == "VST3")
        {
            for (const auto value : { 0.0f, 0.5f, 1.0f })
            {
                EXPECT_EQ (parameter->getText (value, 64), row.text) << "at value " << value;
            }
        }
    }
}

TEST_P (HostedPlugin, ReportsItsPrograms)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getNumPrograms(), format().programs);

    if (format().programs > 0)
    {
        EXPECT_EQ (instance->getCurrentProgram(), 0);
    }
}

TEST_P (HostedPlugin, PassesAudioThroughBitExact)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    instance->prepareToPlay (sampleRate, blockSize);
    TestSignal signal;

    // Hosts may hand over fewer samples than they prepared for, down to one.
    EXPECT_TRUE (passesAudioUnchanged (*instance, signal,
                                       { blockSize, blockSize, 100, 1, blockSize, 37, blockSize, blockSize }));

    instance->releaseResources();
}

TEST_P (HostedPlugin, StateIsTheKnobDocumentAndRoundTripsIntoAFreshInstance)
{
    auto first = load();
    ASSERT_NE (first, nullptr);

    const auto& parameters = first->getParameters();
    ASSERT_GE (parameters.size(), declaredParameterCount);
    parameters[0]->setValue (0.25f);
    parameters[5]->setValue (0.75f);
    pumpMessages (150);

    const auto saved = hostState (*first);
    ASSERT_FALSE (saved.isEmpty());
    EXPECT_TRUE (isKnobDocument (pluginDocument (format(), saved).get()));

    auto second = load();
    ASSERT_NE (second, nullptr);
    restore (*second, saved);
    pumpMessages (150);

    EXPECT_EQ (hostState (*second), saved);
}

TEST_P (HostedPlugin, RestoresASessionAndHandsItOnUnchanged)
{
    auto first = load();
    ASSERT_NE (first, nullptr);

    restore (*first, deliveringToPlugin (*first, toPluginState (makeSessionDocument())));
    pumpMessages (150);

    const auto saved = hostState (*first);
    EXPECT_TRUE (holdsSessionValues (pluginDocument (format(), saved).get()));

    auto second = load();
    ASSERT_NE (second, nullptr);
    restore (*second, saved);
    pumpMessages (150);

    const auto resaved = hostState (*second);
    EXPECT_TRUE (holdsSessionValues (pluginDocument (format(), resaved).get()));
    EXPECT_EQ (resaved, saved);
}

TEST_P (HostedPlugin, SurvivesCorruptStateAndKeepsItsOwn)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (sampleRate, blockSize);

    restore (*instance, deliveringToPlugin (*instance, toPluginState (makeSessionDocument())));
    pumpMessages (100);
    const auto good = hostState (*instance);
    const auto goodOwn = quell::host::extractPluginState (format().formatName, good).value_or (juce::MemoryBlock());
    ASSERT_GT (goodOwn.getSize(), 16u);

    juce::MemoryBlock randomBytes (4096);
    juce::Random (77).fillBitsRandomly (randomBytes.getData(), randomBytes.getSize());

    juce::MemoryBlock truncated (goodOwn.getData(), goodOwn.getSize() / 2);

    // The binary-XML header claiming far more text than follows it.
    juce::MemoryBlock overlong (goodOwn.getData(), 40);
    const auto claimed = juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (0x7fffffff));
    overlong.copyFrom (&claimed, 4, sizeof (claimed));

    juce::XmlElement hostile ("Root");
    hostile.createNewChildElement ("Knob99")->addTextElement ("0.5");
    hostile.createNewChildElement ("Knob-1")->addTextElement ("0.5");
    hostile.createNewChildElement ("Knob")->addTextElement ("0.5");
    hostile.createNewChildElement ("Knob007")->addTextElement ("0.5");
    hostile.createNewChildElement ("Knob3")->addTextElement ("nan");
    hostile.createNewChildElement ("Knob4")->addTextElement ("1e39");
    hostile.createNewChildElement ("Knob5")->addTextElement ("-3");
    hostile.createNewChildElement ("Knob6")->addTextElement ("250");
    hostile.createNewChildElement ("Knob2")->addTextElement ("-40");
    hostile.createNewChildElement ("Knob19")->addTextElement ("99");
    hostile.createNewChildElement ("Knob7")->addTextElement ("text");
    hostile.createNewChildElement ("AutoGain")->addTextElement ("maybe");

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        bool leavesStateAsItWas;
    };

    const Case cases[] = {
        { "random bytes", randomBytes, true },
        { "an empty blob", {}, true },
        { "a truncated state", truncated, true },
        { "a header claiming 2 GB of text", overlong, true },
        { "a document with out-of-range and malformed entries", toPluginState (hostile), false },
    };

    TestSignal signal;

    for (const auto& c : cases)
    {
        // Once as the host's whole blob, once wrapped so that the plug-in itself
        // receives exactly these bytes.
        for (const auto wrapped : { false, true })
        {
            SCOPED_TRACE (testing::Message() << c.what << (wrapped ? " handed to the plug-in" : " as the host's blob"));

            restore (*instance, good);
            restore (*instance, wrapped ? deliveringToPlugin (*instance, c.bytes) : c.bytes);
            pumpMessages (50);

            const auto after = hostState (*instance);
            EXPECT_TRUE (isKnobDocument (pluginDocument (format(), after).get()));

            if (c.leavesStateAsItWas)
            {
                EXPECT_EQ (after, good);
            }

            EXPECT_TRUE (passesAudioUnchanged (*instance, signal, { blockSize }));
        }
    }

    instance->releaseResources();
}

// The session document with its first `zeros` knobs at "0".
juce::XmlElement sessionWithZeros (int zeros)
{
    auto document = makeSessionDocument();

    for (int i = 0; i < zeros; ++i)
        document.getChildElement (i)->getFirstChildElement()->setText ("0");

    return document;
}

TEST_P (HostedPlugin, IgnoresARecallWithNearlyEveryKnobAtZero)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    restore (*instance, deliveringToPlugin (*instance, toPluginState (makeSessionDocument())));
    pumpMessages (100);
    const auto session = hostState (*instance);
    ASSERT_TRUE (holdsSessionValues (pluginDocument (format(), session).get()));

    // The "ZeroPreset" setting is on in a fresh user folder.
    for (const int zeros : { 20, 19 })
    {
        restore (*instance, deliveringToPlugin (*instance, toPluginState (sessionWithZeros (zeros))));
        pumpMessages (100);
        EXPECT_EQ (hostState (*instance), session) << zeros << " zeros were applied";
    }

    restore (*instance, deliveringToPlugin (*instance, toPluginState (sessionWithZeros (18))));
    pumpMessages (100);
    const auto applied = pluginDocument (format(), hostState (*instance));
    ASSERT_TRUE (isKnobDocument (applied.get()));
    EXPECT_EQ (applied->getChildElement (17)->getAllSubText(), "0");
    EXPECT_EQ (applied->getChildElement (18)->getAllSubText(), juce::String (sessionKnobValue (18)));
}

// Without a host run loop, the plug-in's message thread is its own, so these restores
// arrive off it, and the sliders follow a moment later.
TEST_P (HostedPlugin, AStateSavedRightAfterARestoreIsTheRestoredOne)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE (testing::Message() << "round " << round);
        restore (*instance, deliveringToPlugin (*instance, toPluginState (sessionWithZeros (round % 2 == 0 ? 0 : 5))));
        const auto saved = pluginDocument (format(), hostState (*instance));
        ASSERT_TRUE (isKnobDocument (saved.get()));
        EXPECT_EQ (saved->getChildElement (0)->getAllSubText(), round % 2 == 0 ? "0.01" : "0");
        EXPECT_EQ (saved->getChildElement (19)->getAllSubText(), "7");
        pumpMessages (20);
    }
}

TEST_P (HostedPlugin, AnInstanceDestroyedRightAfterARestoreGoesQuietly)
{
    for (int cycle = 0; cycle < 10; ++cycle)
    {
        SCOPED_TRACE (testing::Message() << "cycle " << cycle);
        auto instance = load();
        ASSERT_NE (instance, nullptr);

        restore (*instance, deliveringToPlugin (*instance, toPluginState (makeSessionDocument())));
        instance.reset();
        pumpMessages (20);
    }

    auto survivor = load();
    ASSERT_NE (survivor, nullptr);
    EXPECT_TRUE (isKnobDocument (pluginDocument (format(), hostState (*survivor)).get()));
}

TEST_P (HostedPlugin, TwoInstancesLiveSideBySide)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    auto second = load();
    ASSERT_NE (second, nullptr);

    const auto secondBefore = hostState (*second);

    restore (*first, deliveringToPlugin (*first, toPluginState (makeSessionDocument())));
    pumpMessages (150);

    EXPECT_TRUE (holdsSessionValues (pluginDocument (format(), hostState (*first)).get()));
    EXPECT_EQ (hostState (*second), secondBefore) << "restoring one instance changed the other";

    first->prepareToPlay (sampleRate, blockSize);
    second->prepareToPlay (sampleRate, blockSize);
    TestSignal firstSignal, secondSignal;

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE (passesAudioUnchanged (*first, firstSignal, { blockSize }));
        EXPECT_TRUE (passesAudioUnchanged (*second, secondSignal, { blockSize }));
    }

    // The one created first goes first; the other must carry on undisturbed.
    first->releaseResources();
    first.reset();
    pumpMessages (100);

    EXPECT_TRUE (passesAudioUnchanged (*second, secondSignal, { blockSize, blockSize }));
    EXPECT_TRUE (isKnobDocument (pluginDocument (format(), hostState (*second)).get()));
    second->releaseResources();
}

TEST_P (HostedPlugin, SurvivesTwentyCreateDestroyCycles)
{
    TestSignal signal;

    for (int cycle = 0; cycle < 20; ++cycle)
    {
        SCOPED_TRACE (testing::Message() << "cycle " << cycle);
        auto instance = load();
        ASSERT_NE (instance, nullptr);

        instance->prepareToPlay (sampleRate, blockSize);
        EXPECT_TRUE (passesAudioUnchanged (*instance, signal, { blockSize }));

        // Long enough for the plug-in's timer to fire at least once before teardown.
        pumpMessages (60);
        instance->releaseResources();
    }
}

TEST_P (HostedPlugin, KeepsItsFilesUnderTheIsolatedUserFolders)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    pumpMessages (100);

    // The test main points HOME and XDG_DATA_HOME at a fresh folder; finding the
    // plug-in's folder there shows that it honours them, and so that these tests
    // leave the real user's files alone.
    const auto makerFolder = quell::hosttest::isolatedDataHome().getChildFile ("Harvelt Audio Werkhaus");
    EXPECT_TRUE (makerFolder.isDirectory()) << makerFolder.getFullPathName();
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, testing::Values (vst3Case, vst2Case),
                          [] (const testing::TestParamInfo<FormatCase>& param)
                          { return std::string (param.param.label); });
} // namespace
