/*
 * Puts an instance's editor in a DocumentWindow that does not own it, with a native title bar, and
 * hands out the window's X id and bounds for pixel captures. A pressed close button only sets a
 * flag that the owner polls before calling close().
 */
#include "EditorWindow.h"

#include "WindowPixels.h"

namespace quell::host
{
class EditorWindow::Window : public juce::DocumentWindow
{
public:
    explicit Window (const juce::String& title)
        : juce::DocumentWindow (title, juce::Colours::black, juce::DocumentWindow::closeButton, false)
    {
        // Set before the window reaches the desktop, so its native window is made once.
        setUsingNativeTitleBar (true);
        setResizable (false, false);
    }

    // Closes nothing itself: closeWasRequested() reports the flag and the owner calls close().
    void closeButtonPressed() override { closeRequested = true; }

    bool closeRequested = false;
};

EditorWindow::EditorWindow (juce::AudioProcessor& instance, juce::Point<int> topLeft, const juce::String& title)
    : editor (instance.createEditorIfNeeded())
{
    // With no editor the window is never made, so every later member sees a null window and gives
    // its empty result.
    if (editor == nullptr)
        return;

    // The window does not own the editor; close() deletes it through its unique_ptr before the
    // window is destroyed.
    window = std::make_unique<Window> (title);
    // Resizing to fit makes the window follow every later size change of the editor.
    window->setContentNonOwned (editor.get(), true);
    window->setTopLeftPosition (topLeft);
    window->addToDesktop();
    window->setVisible (true);
}

EditorWindow::~EditorWindow() { close(); }

unsigned long EditorWindow::nativeWindow() const
{
    if (window == nullptr)
        return 0;

    // The window has no peer until it is on the desktop, so 0 is returned then.
    if (auto* peer = window->getPeer())
        return WindowPixels::idOfNativeWindow (peer->getNativeHandle());

    return 0;
}

juce::Rectangle<int> EditorWindow::bounds() const
{
    return window != nullptr ? window->getScreenBounds() : juce::Rectangle<int>();
}

bool EditorWindow::closeWasRequested() const noexcept { return window != nullptr && window->closeRequested; }

double EditorWindow::close()
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    editor.reset();
    window.reset();
    // The time covers both deletions; a second call finds both null and returns almost 0.
    return juce::Time::getMillisecondCounterHiRes() - start;
}
} // namespace quell::host
