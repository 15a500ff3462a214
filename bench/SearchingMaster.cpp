/*
 * Builds a master plug-in instance that is busy searching for a device, and reads the module's
 * daily log files to tell whether that search is still running. The constructor works in order:
 * first a veth pair, then an emulated device flooding the host side with discovery datagrams, then
 * the plug-in instance. The first step that fails records a reason in why and stops there, so
 * Available() rests on master alone. The destructor tears everything down in reverse order,
 * instance first. IsSearching counts the start and end texts that LoggedTexts pulls from the log
 * lines.
 */
#include "SearchingMaster.h"

#include <algorithm>

namespace instancebench
{
namespace
{
// Another subnet and other names than the tests' veth pairs.
const std::string hostAddress = "10.81.0.1";
const std::string deviceAddress = "10.81.0.2";
constexpr int statePort = 4190;
const juce::String searchStarted ("Start Broadcast To All Interfaces");
const juce::String searchEnded ("Ended Broadcast To All Interfaces");
const juce::String ourModule ("Quellmarindovastrel");

// Where the plug-in logs: <XDG_DATA_HOME>/<maker>/<module>.
juce::File ModuleLogFolder (const juce::String& module)
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {}))
        .getChildFile ("Harvelt Audio Werkhaus")
        .getChildFile (module);
}
} // namespace

juce::StringArray LoggedTexts (const juce::String& module)
{
    // Only .txt files directly in the folder are read, not subfolders. A missing folder yields no
    // files, so IsSearching then reports false.
    auto files = ModuleLogFolder (module).findChildFiles (juce::File::findFiles, false, "*.txt");
    // One file a day; a run across midnight goes on in the next one.
    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getLastModificationTime() < b.getLastModificationTime(); });

    juce::StringArray texts;
    for (const auto& file : files)
    {
        // A line still being written has no line end yet.
        const auto complete = file.loadFileAsString().upToLastOccurrenceOf ("\n", false, false);
        // For a line "code:::text:::file:::line:::", the text is what lies between the first and
        // second separators; lines without a separator are skipped.
        for (const auto& line : juce::StringArray::fromLines (complete))
            if (line.contains (":::"))
                texts.add (
                    line.fromFirstOccurrenceOf (":::", false, false).upToFirstOccurrenceOf (":::", false, false));
    }
    return texts;
}

SearchingMaster::SearchingMaster (quell::host::PluginLoader& loader, const juce::PluginDescription& module)
{
    VethPair::Settings settings;
    settings.firstName = "qtest6";
    settings.secondName = "qtest7";
    settings.firstAddress = hostAddress;
    settings.secondAddress = deviceAddress;
    veth = std::make_unique<VethPair> (settings);
    if (! veth->Available())
    {
        why = "no veth network: " + veth->Why();
        return;
    }

    // The device learns its broadcast address when it starts, so after the veth.
    device = std::make_unique<emulator::DeviceEmulator> (emulator::DeviceConfig::At (deviceAddress, statePort));
    if (! device->Start() || ! device->StartDiscoveryFlood (hostAddress))
    {
        why = "no emulated device on " + deviceAddress + ": " + device->LastError();
        return;
    }

    juce::String error;
    // The instance is prepared at the same 48 kHz rate and 512-sample block it was created with.
    master = loader.createInstance (module, 48000.0, 512, error);
    if (master == nullptr)
        why = "no master instance: " + error.toStdString();
    else
        master->prepareToPlay (48000.0, 512);
}

SearchingMaster::~SearchingMaster()
{
    master.reset();
    if (device != nullptr)
        device->StopDiscoveryFlood();
    device.reset();
    veth.reset();
}

bool SearchingMaster::IsSearching() const
{
    const auto texts = LoggedTexts (ourModule);
    const auto count = [&texts] (const juce::String& text) { return std::count (texts.begin(), texts.end(), text); };
    // Each finished pass logs both texts, so more starts than ends means a pass is still open; for
    // example, three starts and two ends gives true.
    return count (searchStarted) > count (searchEnded);
}

// Zero when the constructor stopped before it created the device.
std::size_t SearchingMaster::GreetingsSeen() const { return device != nullptr ? device->Greetings().size() : 0; }
} // namespace instancebench
