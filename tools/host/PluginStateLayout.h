#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace quell::host
{
// A hosted instance's getStateInformation() is not the plug-in's own state: the
// framework's VST3 host packs the component's stream into an XML document (and the
// plug-in side appends its private bypass record to that stream), and its VST 2 host
// wraps the plug-in's chunk in a bank header. These helpers reach the plug-in's own
// bytes inside such a blob, so a test can read what the plug-in wrote, or hand the
// plug-in bytes of its choosing through the host's ordinary restore path.
//
// formatName is the description's pluginFormatName ("VST3" or "VST").

// The plug-in's own state inside hostState, or nothing when the layout is not one
// of the two the framework writes.
std::optional<juce::MemoryBlock> extractPluginState (const juce::String& formatName,
                                                     const juce::MemoryBlock& hostState);

// hostState (a blob the same host wrote) with the plug-in's own state replaced by
// pluginState, so that restoring the result hands exactly pluginState to the
// plug-in. Nothing when hostState's layout is not recognised.
std::optional<juce::MemoryBlock> replacePluginState (const juce::String& formatName,
                                                     const juce::MemoryBlock& hostState,
                                                     const juce::MemoryBlock& pluginState);
} // namespace quell::host
