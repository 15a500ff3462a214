#pragma once

#include "EditorWindow.h"
#include "HostScript.h"
#include "PluginLoader.h"
#include "WindowPixels.h"

#include <map>
#include <memory>
#include <ostream>
#include <vector>

namespace quell::host
{
// Carries out script commands on instances of one plug-in and on their editor windows,
// printing one line for each result. Waits run the message loop, so the instances and
// their windows live on while the host waits. Use it on the message thread only.
class ScriptRunner
{
public:
    struct Settings
    {
        juce::PluginDescription plugin;
        double sampleRate = 48000.0;
        int blockSize = 512;
        juce::File shotsFolder;
        // How long a wait-... command waits for its condition before it fails.
        double waitBoundMs = 30000.0;
    };

    enum class Outcome
    {
        carriedOut,
        failed, // the reason is printed to the error stream
        quit
    };

    ScriptRunner (PluginLoader& loader, Settings settings, std::ostream& out, std::ostream& errors);

    // Closes every editor (printing how long each close took), then releases the
    // instances, newest first.
    ~ScriptRunner();

    // Makes the first instance; false with the reason printed when it cannot be made.
    bool start();

    Outcome run (const ScriptCommand& command);

    // Between commands: closes the windows whose close button was pressed.
    void serviceWindows();

private:
    struct Slot
    {
        std::unique_ptr<juce::AudioPluginInstance> instance;
        std::unique_ptr<EditorWindow> window;
    };

    bool makeInstances (int count);
    bool openEditor (int index);
    void closeEditor (int index);
    bool takeShot (const ScriptCommand& command);
    bool saveShot (const juce::String& name, unsigned long window);
    bool printPixel (const ScriptCommand& command);
    bool waitFor (int index, const juce::String& what, const std::function<bool (const juce::Image&)>& condition);
    bool setParameter (const ScriptCommand& command);
    bool printParameter (const ScriptCommand& command);
    bool waitParameter (const ScriptCommand& command);

    // The instance's parameter, or nullptr with the reason printed.
    juce::AudioProcessorParameter* parameterOf (const ScriptCommand& command);

    // The slot's instance and open window, or nullptr with the reason printed.
    Slot* slotWithInstance (int index);
    EditorWindow* openWindow (int index);

    juce::Point<int> placeForNewWindow() const;
    // Print the reason; complain answers false, fail the failed outcome.
    bool complain (const juce::String& reason);
    Outcome fail (const juce::String& reason);

    PluginLoader& loader;
    Settings settings;
    std::ostream& out;
    std::ostream& errors;
    WindowPixels pixels;
    std::vector<Slot> slots;
    std::map<juce::String, juce::Image> shots;
};
} // namespace quell::host
