#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <string>
#include <vector>

#include "PluginLoader.h"

namespace instancebench
{
struct ModuleTimings
{
    std::vector<double> createMs; // createPluginInstance
    std::vector<double> deleteMs; // the instance's deletion
};

// Makes and deletes instances of several modules in turn, as a host does: each is prepared
// for playing and lives for a moment of message loop before it is released, and the loop
// runs again after each deletion. Message thread only.
class InstanceTimer
{
public:
    InstanceTimer (quell::host::PluginLoader& loader, std::vector<juce::PluginDescription> modules);

    // `rounds` instances of every module, the modules' order swapped every round. A sample
    // counts only when the condition holds right before and right after the timed call;
    // before each instance the loop runs until it holds (at most 30 s, else it throws).
    std::vector<ModuleTimings> Run (int rounds, const std::function<bool()>& condition);

private:
    void TimeOne (const juce::PluginDescription& module, const std::function<bool()>& condition,
                  ModuleTimings& timings);

    quell::host::PluginLoader& loader;
    std::vector<juce::PluginDescription> modules;
};

// Lets the framework's message loop run for a while, as a host's does between its calls.
void PumpMessages (int milliseconds);
} // namespace instancebench
