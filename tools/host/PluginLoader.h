#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

namespace quell::host
{
// Finds and instantiates plug-ins from their files through the framework's VST3 and
// VST 2 hosting, as a host would. Use it on the message thread only.
class PluginLoader
{
public:
    PluginLoader();

    juce::AudioPluginFormatManager& getFormatManager() noexcept { return formatManager; }

    // The first plug-in described by the file (a .vst3 bundle or a VST 2 .so), from
    // the first format that recognises the file. On failure, error says why.
    std::optional<juce::PluginDescription> findDescription (const juce::File& file, juce::String& error);

    // Creates an instance on the calling (message) thread and waits for it.
    std::unique_ptr<juce::AudioPluginInstance> createInstance (const juce::PluginDescription& description,
                                                               double sampleRate,
                                                               int blockSize,
                                                               juce::String& error);

    // findDescription followed by createInstance.
    std::unique_ptr<juce::AudioPluginInstance> load (const juce::File& file,
                                                     double sampleRate,
                                                     int blockSize,
                                                     juce::String& error);

private:
    juce::AudioPluginFormatManager formatManager;

    JUCE_DECLARE_NON_COPYABLE (PluginLoader)
};
} // namespace quell::host
