#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

// Xlib's display connection, named here without pulling Xlib's macros into every user.
struct _XDisplay;

namespace quell::host
{
// What a window shows, read back from the X server: the pixels a person sees,
// whatever process drew them. A plug-in draws its editor into a child window of its
// own through its own display connection, so the host's components know nothing of
// those pixels; only the server has them.
class WindowPixels
{
public:
    // Connects to $DISPLAY with a connection of its own. The Windows build reads the
    // screen through the Windows API instead: under wine that is the X server's screen.
    WindowPixels();
    ~WindowPixels();

    // Whether windows can be shown and read: on Linux, whether the X server answered.
    bool isConnected() const noexcept;

    // The id by which these functions and X tools (xdotool) know the window with the
    // framework's native handle: the X window on Linux and under wine (wine's X window for
    // the Windows window), the window's handle on Windows itself.
    static unsigned long idOfNativeWindow (void* handle);

    // The screen (the root window's size), empty without a connection.
    juce::Rectangle<int> screenBounds() const;

    // Where the window is on the screen; nullopt when it is unknown to the server or
    // not yet (or no longer) shown there.
    std::optional<juce::Rectangle<int>> shownArea (unsigned long window) const;

    // A top-level window the X server shows: its id, its name (the title a window manager
    // would show; empty for menus) and where it is.
    struct ShownWindow
    {
        unsigned long id = 0;
        juce::String name;
        juce::Rectangle<int> area;
    };

    // Every top-level window shown now, bottom to top. Windows of every process count: a
    // plug-in's menus and dialogs are windows of its own display connection.
    std::vector<ShownWindow> shownWindows() const;

    // The window's pixels. Parts that other windows cover show those windows, as on the
    // screen. Fails (with the reason) when the window is not shown or reaches past the
    // screen.
    std::optional<juce::Image> capture (unsigned long window, juce::String& error) const;

    // The screen's pixels in the area, whichever windows show there: what a person sees
    // where one window lay over another a moment ago. Fails (with the reason) when the area
    // reaches past the screen.
    std::optional<juce::Image> captureScreen (juce::Rectangle<int> area, juce::String& error) const;

private:
    // The pixels of the window, shown whole at area on the screen.
    std::optional<juce::Image> readPixels (unsigned long window, juce::Rectangle<int> area, juce::String& error) const;
    // The screen's pixels in an area that lies on it.
    std::optional<juce::Image> readScreenPixels (juce::Rectangle<int> area, juce::String& error) const;

    _XDisplay* display = nullptr;

    JUCE_DECLARE_NON_COPYABLE (WindowPixels)
};

// True when every pixel has the colour of the first one; that colour goes to colour.
bool isOneColour (const juce::Image& image, juce::Colour* colour = nullptr);

// Same size and the same colour in every pixel.
bool samePixels (const juce::Image& a, const juce::Image& b);

// Same size, and some pixel inside the area differs.
bool differsIn (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area);

// Writes the image as PNG, replacing the file; false with the reason on failure.
bool writePng (const juce::Image& image, const juce::File& file, juce::String& error);
} // namespace quell::host
