// The least a plug-in can be: stereo or mono in, the same out, unchanged; no parameters,
// no editor, no state.
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
// Both buses are stereo by default; the host may switch them to mono through
// isBusesLayoutSupported.
class PassThroughProcessor : public juce::AudioProcessor
{
public:
    PassThroughProcessor()
        : AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo())
                              .withOutput ("Output", juce::AudioChannelSet::stereo()))
    {
    }

    const juce::String getName() const override { return "QuellBenchPassThrough"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}

    // Accepts a layout only when input and output are the same set and that set is mono or stereo.
    // So stereo in with mono out is refused, and so is any surround set.
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        const auto in = layouts.getMainInputChannelSet();
        return in == layouts.getMainOutputChannelSet() &&
               (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
    }

    // The host's buffer is already the output.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    // No editor is made, and hasEditor reports false to match the null returned here.
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    // There is one fixed program, so the program calls below ignore their arguments.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PassThroughProcessor)
};
} // namespace

// The framework's plug-in wrappers call this entry point to create each instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new PassThroughProcessor(); }
