#pragma once

#include "EditorWindow.h"
#include "WindowPixels.h"

#include <functional>
#include <memory>
#include <optional>

namespace quell::hosttest
{
// Bounds that only keep a fault from hanging a test: a window appears, resizes and
// repaints within a fraction of a second. Under the thread sanitizer on a machine that also
// builds and runs the other suites, the largest window's first page once took over 20 s.
constexpr int windowBoundMs = 90000;

// An instance's editor in our host's window, as a person at the screen sees it: the X
// window, the pixels the X server has for it, and shots saved for a person to look at.
// Use it on the message thread (the test's thread).
class EditorOnScreen
{
public:
    explicit EditorOnScreen (juce::AudioProcessor& instance, juce::Point<int> topLeft = {});

    bool isOpen() const { return window != nullptr && window->isOpen(); }
    quell::host::EditorWindow& getWindow() { return *window; }
    juce::AudioProcessorEditor* getEditor() const { return window != nullptr ? window->getEditor() : nullptr; }
    const quell::host::WindowPixels& getPixels() const { return pixels; }

    // Where the X server shows the window; nullopt while it is not shown.
    std::optional<juce::Rectangle<int>> shownArea() const;

    // Runs the message loop until the X server shows the window.
    bool waitUntilShown (int boundMs = windowBoundMs);

    // Runs the message loop until the shown window is exactly the editor's size.
    bool waitUntilEditorSized (int boundMs = windowBoundMs);

    // The window's pixels now; an invalid image (and the reason in error) when there
    // are none.
    juce::Image capture (juce::String& error) const;

    // Runs the message loop, looking at the pixels every few slices, until they meet the
    // condition; that picture, or nullopt after boundMs.
    std::optional<juce::Image> waitForPicture (const std::function<bool (const juce::Image&)>& condition,
                                               int boundMs = windowBoundMs);

    // Runs the message loop until two looks restMs apart see the same picture, and
    // returns that picture; after boundMs the last one seen, with rested false (a page
    // with an animation never rests). Invalid when the window showed no pixels at all.
    struct Picture
    {
        juce::Image image;
        bool rested = false;
    };
    Picture waitForRestingPicture (int restMs = 300, int boundMs = 5000);

    // Runs the message loop until the stereo front panel shows at the default Size 0.1:
    // the light meter face inside the dark panel (the connecting page is white, the window
    // black while the skin loads).
    std::optional<juce::Image> waitForFrontPanel (int boundMs = windowBoundMs);

    // Deletes the editor and its window as a host does; how long that took in ms.
    double close();

private:
    quell::host::WindowPixels pixels;
    std::unique_ptr<quell::host::EditorWindow> window;
};

// A left click at a point of an X window (its own coordinates), as the X server delivers
// a person's click (xdotool); false when xdotool failed.
bool clickInWindow (unsigned long window, juce::Point<int> point);

// Runs xdotool with the arguments; its output, or nullopt when it failed or hung.
std::optional<juce::String> runXdotool (const juce::StringArray& arguments);

// The X id of the visible top-level window whose title is exactly title, looked up with
// xdotool while the message loop runs; nullopt when none shows within boundMs.
std::optional<unsigned long> findWindowByTitle (const juce::String& title, int boundMs = windowBoundMs);

// Saves the image as <shots folder>/<test suite>.<test>/<name>.png for a person to look
// at, and returns the file. The folder is named by the build (QUELL_EDITOR_SHOTS_DIR).
juce::File saveShot (const juce::Image& image, const juce::String& name);
} // namespace quell::hosttest
