#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string>

#include "DeviceEmulator.h"
#include "PluginLoader.h"
#include "VethPair.h"

namespace instancebench
{
// A master instance of our module whose device search is under way: a veth network with
// an emulated device that answers the discovery, and a flood of datagrams at the discovery
// port so that no pass of the search ends before its deadline. No address is saved, so the
// master searches the network at once and its checker scans it again every few seconds.
class SearchingMaster
{
public:
    SearchingMaster (quell::host::PluginLoader& loader, const juce::PluginDescription& ourModule);
    ~SearchingMaster();

    // False when the network or the master could not be set up; Why() says why.
    bool Available() const noexcept { return master != nullptr; }
    const std::string& Why() const noexcept { return why; }

    // The module's log shows a discovery that began and has not ended.
    bool IsSearching() const;

    // Discovery greetings the device has received so far.
    std::size_t GreetingsSeen() const;

private:
    std::string why;
    std::unique_ptr<VethPair> veth;
    std::unique_ptr<emulator::DeviceEmulator> device;
    std::unique_ptr<juce::AudioPluginInstance> master;

    JUCE_DECLARE_NON_COPYABLE (SearchingMaster)
};

// The module's log lines, "code:::text:::file:::line:::", as their texts, oldest first.
juce::StringArray LoggedTexts (const juce::String& module);
} // namespace instancebench
