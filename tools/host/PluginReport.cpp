/*
 * Turns a hosted plug-in instance into a plain-text report. describeBuses and describeParameters
 * first gather what the host sees into summary structs, and describePlugin prints those summaries
 * after the description's identity fields. describePlugin asks the instance for bus and parameter
 * details itself, so a caller only needs a live instance.
 */
#include "PluginReport.h"

namespace quell::host
{
namespace
{
// A continuous parameter prints "continuous" in place of the framework's placeholder count; a
// stepped one prints its count, for example "5 (discrete)" when it also calls itself discrete, or
// just "5" when it does not.
juce::String stepsText (const ParameterSummary& parameter)
{
    if (isContinuous (parameter.numSteps))
        return "continuous";

    return juce::String (parameter.numSteps) + (parameter.isDiscrete ? " (discrete)" : "");
}

juce::String quoted (const juce::String& text) { return "\"" + text + "\""; }
} // namespace

// The comparison is with the framework's default step count, so a parameter that reports that
// exact count on purpose is also printed as continuous.
bool isContinuous (int numSteps) noexcept
{
    return numSteps == juce::AudioProcessor::getDefaultNumParameterSteps();
}

// Inputs are listed first, then outputs, each in the processor's bus order. A null bus is skipped
// but keeps its number, so the index field can have gaps.
std::vector<BusSummary> describeBuses (const juce::AudioProcessor& processor)
{
    std::vector<BusSummary> buses;

    for (const auto isInput : { true, false })
    {
        for (int i = 0; i < processor.getBusCount (isInput); ++i)
        {
            if (const auto* bus = processor.getBus (isInput, i))
            {
                const auto layout = bus->getCurrentLayout();
                // The channel count and the layout name both come from the bus's current layout,
                // so they show what the instance was prepared with, not what it might support.
                buses.push_back ({ isInput, i, bus->getName(), layout.size(), layout.getDescription(), bus->isEnabled() });
            }
        }
    }

    return buses;
}

// The index field counts positions in getParameters(), so it is the same index parameterLabel and
// --set-parameter use.
std::vector<ParameterSummary> describeParameters (const juce::AudioPluginInstance& instance)
{
    std::vector<ParameterSummary> parameters;
    const auto* bypass = instance.getBypassParameter();
    int index = 0;

    for (const auto* parameter : instance.getParameters())
    {
        // The bypass flag is set by comparing pointers, so it is only set when the bypass
        // parameter is the very object in the list.
        parameters.push_back ({ index++,
                                parameter->getName (1024),
                                parameter->getCurrentValueAsText(),
                                parameter->getNumSteps(),
                                parameter->isDiscrete(),
                                parameter == bypass });
    }

    return parameters;
}

juce::String describePlugin (juce::AudioPluginInstance& instance)
{
    const auto description = instance.getPluginDescription();
    juce::String out;

    out << "Name:          " << description.name << juce::newLine
        << "Manufacturer:  " << description.manufacturerName << juce::newLine
        << "Version:       " << description.version << juce::newLine
        << "Format:        " << description.pluginFormatName << juce::newLine
        << "Unique id:     0x" << juce::String::toHexString (description.uniqueId).paddedLeft ('0', 8) << juce::newLine
        << "Identifier:    " << description.createIdentifierString() << juce::newLine
        << "Category:      " << description.category << juce::newLine
        << "File:          " << description.fileOrIdentifier << juce::newLine;

    out << "Buses:" << juce::newLine;

    for (const auto& bus : describeBuses (instance))
    {
        out << "  " << (bus.isInput ? "input  " : "output ") << bus.index << " " << quoted (bus.name) << ": "
            << bus.numChannels << " channel" << (bus.numChannels == 1 ? "" : "s")
            << " (" << bus.layoutName << ")" << (bus.enabled ? "" : " disabled") << juce::newLine;
    }

    out << "Main bus:      " << instance.getMainBusNumInputChannels() << " in, "
        << instance.getMainBusNumOutputChannels() << " out" << juce::newLine;

    out << "Programs:      " << instance.getNumPrograms() << juce::newLine;

    const auto parameters = describeParameters (instance);
    out << "Parameters:    " << static_cast<int> (parameters.size()) << juce::newLine;

    for (const auto& parameter : parameters)
    {
        // Indexes are right-aligned in three columns, so up to 999 parameters keep their names
        // lined up.
        out << "  " << juce::String (parameter.index).paddedLeft (' ', 3) << "  "
            << quoted (parameter.name) << "  text " << quoted (parameter.text)
            << "  steps " << stepsText (parameter)
            << (parameter.isBypass ? "  [bypass]" : "") << juce::newLine;
    }

    return out;
}
} // namespace quell::host
