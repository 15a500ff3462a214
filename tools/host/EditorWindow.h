#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace quell::host
{
// An instance's editor in a top-level desktop window of its own, as a host shows it:
// the window takes the editor's size and follows it when the editor resizes. The title
// bar, where there is one, is the window manager's, so the window is exactly the editor.
// Use it on the message thread only.
class EditorWindow
{
public:
    // Asks the instance for its editor (createEditorIfNeeded) and shows it with the
    // window's top-left corner at topLeft. isOpen() is false when the instance has none.
    EditorWindow (juce::AudioProcessor& instance, juce::Point<int> topLeft, const juce::String& title);

    // Closes the editor if it is still open.
    ~EditorWindow();

    bool isOpen() const noexcept { return editor != nullptr; }

    // The window that holds the editor, by the id WindowPixels and X tools know it by; 0
    // when closed or not yet on the desktop.
    unsigned long nativeWindow() const;

    // The window's area on the desktop, as the host's side knows it.
    juce::Rectangle<int> bounds() const;

    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }

    // True once someone pressed the window's close button; the owner closes it.
    bool closeWasRequested() const noexcept;

    // Deletes the editor while it is still in its window, as hosts do, then the window.
    // Returns how long that took in ms.
    double close();

private:
    class Window;

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<Window> window;

    JUCE_DECLARE_NON_COPYABLE (EditorWindow)
};
} // namespace quell::host
