#pragma once

#include "EditorPageLooks.h"
#include "EditorWindow.h"
#include "WindowPixels.h"

#include <memory>
#include <ostream>

namespace quell::host
{
// The editor shown while the host follows its device: in a window for the whole run
// and, given a folder, photographed twice from the X server's pixels:
//   editor-connecting.png  once the window shows the connecting page (never the black
//                          window of the loading skin);
//   editor-connected.png   once the plug-in has the device's values and the picture
//                          has changed from the first shot and come to rest.
// Each shot's line names the page it shows. Each wait has a bound; past it the shot is
// taken as the window is, with a note.
class EditorShowcase
{
public:
    EditorShowcase (juce::AudioProcessor& instance, const juce::File& shotsFolder, std::ostream& out);
    ~EditorShowcase();

    bool isOpen() const noexcept { return window != nullptr && window->isOpen(); }

    // One look between message-loop slices; deviceValuesIn once the plug-in has
    // reported the values it took from its device.
    void step (bool deviceValuesIn);

    // Closes the editor and prints how long that took.
    void close();

private:
    enum class Stage
    {
        waitingForConnectingPage,
        waitingForDevice,
        waitingForChange,
        waitingForRest,
        done
    };

    void shoot (const juce::Image& image, const juce::String& name, EditorPage page, const juce::String& note);
    void moveTo (Stage next);

    std::ostream& out;
    juce::File folder;
    WindowPixels pixels;
    std::unique_ptr<EditorWindow> window;
    Stage stage = Stage::done;
    double stageStart = 0.0, lastLook = 0.0;
    juce::Image connecting, previous;
};
} // namespace quell::host
