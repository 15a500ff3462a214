#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace quell::host
{
struct BusSummary
{
    bool isInput = true;
    int index = 0;
    juce::String name;
    int numChannels = 0;
    juce::String layoutName;
    bool enabled = false;
};

struct ParameterSummary
{
    int index = 0;
    juce::String name;
    juce::String text;
    int numSteps = 0;
    bool isDiscrete = false;
    // The switch the host bypasses the plug-in with, when the format lists it among
    // the parameters (VST3 does; VST 2 keeps it apart from them).
    bool isBypass = false;
};

// True when a step count is the framework's marker for "no step count known".
bool isContinuous (int numSteps) noexcept;

std::vector<BusSummary> describeBuses (const juce::AudioProcessor& processor);

// Every parameter the host sees, in the host's order, read on the message thread.
std::vector<ParameterSummary> describeParameters (const juce::AudioPluginInstance& instance);

// A readable report: identity, buses, programs and parameters.
juce::String describePlugin (juce::AudioPluginInstance& instance);
} // namespace quell::host
