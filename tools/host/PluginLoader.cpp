#include "PluginLoader.h"

namespace quell::host
{
namespace
{
// Windows hosts open a VST3 bundle through the module inside it, which is all the
// framework's Windows hosting takes.
juce::File loadableFile (const juce::File& file)
{
#if JUCE_WINDOWS
    if (file.isDirectory() && file.hasFileExtension (".vst3"))
        if (const auto module = file.getChildFile ("Contents/x86_64-win").getChildFile (file.getFileName());
            module.existsAsFile())
            return module;
#endif
    return file;
}
} // namespace

PluginLoader::PluginLoader()
{
    // Registered explicitly rather than through addDefaultFormats(), so the host
    // never depends on which other formats the framework build happens to enable.
    formatManager.addFormat (new juce::VST3PluginFormat());
    formatManager.addFormat (new juce::VSTPluginFormat());
}

std::optional<juce::PluginDescription> PluginLoader::findDescription (const juce::File& file, juce::String& error)
{
    if (! file.exists())
    {
        error = "No such file: " + file.getFullPathName();
        return std::nullopt;
    }

    const auto path = loadableFile (file).getFullPathName();
    bool anyFormatRecognisedIt = false;

    for (auto* format : formatManager.getFormats())
    {
        if (! format->fileMightContainThisPluginType (path))
            continue;

        anyFormatRecognisedIt = true;
        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, path);

        if (! found.isEmpty())
            return *found.getFirst();
    }

    error = anyFormatRecognisedIt ? "No plug-in could be loaded from " + path
                                  : "Neither a VST3 bundle nor a VST 2 shared object: " + path;
    return std::nullopt;
}

std::unique_ptr<juce::AudioPluginInstance> PluginLoader::createInstance (const juce::PluginDescription& description,
                                                                         double sampleRate, int blockSize,
                                                                         juce::String& error)
{
    auto instance = formatManager.createPluginInstance (description, sampleRate, blockSize, error);

    if (instance == nullptr && error.isEmpty())
        error = "The " + description.pluginFormatName + " plug-in " + description.name + " could not be created";

    // Set up, a host activates the instance for playing, as audio hosts do for every
    // instance in a session.
    if (instance != nullptr)
        instance->prepareToPlay (sampleRate, blockSize);

    return instance;
}

std::unique_ptr<juce::AudioPluginInstance> PluginLoader::load (const juce::File& file, double sampleRate, int blockSize,
                                                               juce::String& error)
{
    if (const auto description = findDescription (file, error))
        return createInstance (*description, sampleRate, blockSize, error);

    return nullptr;
}
} // namespace quell::host
