/*
 * Reads what windows show on the screen and compares or saves the pictures. On X11 it uses its own
 * Xlib display connection, finds a window's shown area in root coordinates and reads that window's
 * image, turning each pixel into RGB through the visual's channel masks. On Windows it finds
 * top-level windows by id, under wine by their X window id, and reads their client area from the
 * screen's device context. capture and captureScreen check that there is a screen and that the
 * area lies wholly on it before reading. isOneColour, differsIn and samePixels compare the
 * resulting images, and writePng saves them.
 */
#include "WindowPixels.h"

#if JUCE_WINDOWS
#include <windows.h>

#include <cstdint>
#include <iterator>
#include <type_traits>
#else
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#endif

#include <cstddef>
#include <cstring>
#include <memory>

namespace quell::host
{
#if ! JUCE_WINDOWS
namespace
{
// A channel of a TrueColor pixel, read through its mask.
struct Channel
{
    explicit Channel (unsigned long mask)
    {
        // A zero mask leaves maximum at 0, and of then answers 0 for that channel.
        if (mask == 0)
            return;

        // Shifts down to the mask's lowest set bit: a mask of 0xff0000 gives shift 16 and maximum
        // 0xff.
        while ((mask & 1) == 0)
        {
            mask >>= 1;
            ++shift;
        }

        maximum = mask;
    }

    juce::uint8 of (unsigned long pixel) const
    {
        if (maximum == 0)
            return 0;

        // Scales the channel to 0..255 with rounding: with a 5-bit maximum of 31, a value of 31
        // gives (7905+15)/31 = 255 and 16 gives 4095/31 = 132.
        return static_cast<juce::uint8> ((((pixel >> shift) & maximum) * 255 + maximum / 2) / maximum);
    }

    int shift = 0;
    unsigned long maximum = 0;
};

struct XImageDeleter
{
    void operator() (XImage* image) const { XDestroyImage (image); }
};

int nativeByteOrder()
{
    const juce::uint16 probe = 1;
    juce::uint8 first = 0;
    // Looks at the lowest-addressed byte of a 16-bit 1: it is 1 only on a machine that stores the
    // least significant byte first.
    std::memcpy (&first, &probe, 1);
    return first == 1 ? LSBFirst : MSBFirst;
}

juce::Image toImage (XImage& source)
{
    const Channel red (source.red_mask), green (source.green_mask), blue (source.blue_mask);
    juce::Image image (juce::Image::RGB, source.width, source.height, false, juce::SoftwareImageType());
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    // The usual 32-bit layout in this machine's byte order is read directly; anything
    // else through Xlib, which is slower by far on a large window.
    const bool direct = source.bits_per_pixel == 32 && source.byte_order == nativeByteOrder();

    for (int y = 0; y < source.height; ++y)
    {
        // Rows are stepped by bytes_per_line, since the server may pad each row past width times
        // bytes per pixel.
        const auto* row = source.data + static_cast<std::ptrdiff_t> (y) * source.bytes_per_line;

        for (int x = 0; x < source.width; ++x)
        {
            unsigned long pixel = 0;

            if (direct)
            {
                juce::uint32 word = 0;
                // memcpy reads the word without assuming the row data is aligned for a 32-bit
                // load.
                std::memcpy (&word, row + static_cast<std::ptrdiff_t> (x) * 4, sizeof (word));
                pixel = word;
            }
            else
            {
                pixel = XGetPixel (&source, x, y);
            }

            reinterpret_cast<juce::PixelRGB*> (pixels.getPixelPointer (x, y))
                ->setARGB (255, red.of (pixel), green.of (pixel), blue.of (pixel));
        }
    }

    return image;
}
} // namespace

// XOpenDisplay with a null name uses the DISPLAY variable; without a server the display stays
// null, and every query below then answers empty.
WindowPixels::WindowPixels() : display (XOpenDisplay (nullptr)) {}

WindowPixels::~WindowPixels()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

bool WindowPixels::isConnected() const noexcept { return display != nullptr; }

unsigned long WindowPixels::idOfNativeWindow (void* handle)
{
    // On X11 a native window handle carries the X window id as its pointer value.
    return static_cast<unsigned long> (reinterpret_cast<std::uintptr_t> (handle));
}

juce::Rectangle<int> WindowPixels::screenBounds() const
{
    // An empty rectangle here tells capture there is no connection.
    if (display == nullptr)
        return {};

    const auto screen = DefaultScreen (display);
    return { DisplayWidth (display, screen), DisplayHeight (display, screen) };
}

std::optional<juce::Rectangle<int>> WindowPixels::shownArea (unsigned long window) const
{
    if (display == nullptr || window == 0)
        return std::nullopt;

    // map_state is IsViewable only when the window and all its ancestors are mapped.
    XWindowAttributes attributes {};

    // A window the server does not know raises an X error, which the host's handler
    // logs; the call then answers 0.
    if (XGetWindowAttributes (display, window, &attributes) == 0 || attributes.map_state != IsViewable)
        return std::nullopt;

    int x = 0, y = 0;
    ::Window child = 0;

    // The window's 0,0 is translated to the root window, giving its place on the screen.
    if (! XTranslateCoordinates (display, window, attributes.root, 0, 0, &x, &y, &child))
        return std::nullopt;

    return juce::Rectangle<int> (x, y, attributes.width, attributes.height);
}

std::vector<WindowPixels::ShownWindow> WindowPixels::shownWindows() const
{
    std::vector<ShownWindow> shown;
    if (display == nullptr)
        return shown;

    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;

    // Only the root window's direct children are listed, in Xlib's stacking order, bottom first.
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return shown;

    for (unsigned int i = 0; i < count; ++i)
    {
        const auto area = shownArea (children[i]);
        if (! area.has_value())
            continue;

        ShownWindow window;
        window.id = children[i];
        window.area = *area;

        // The framework stores the title as UTF-8, which XFetchName would refuse.
        XTextProperty name {};
        if (XGetWMName (display, children[i], &name) != 0 && name.value != nullptr)
        {
            // nitems counts the bytes of the 8-bit title, so it is decoded with that length.
            window.name =
                juce::String::fromUTF8 (reinterpret_cast<const char*> (name.value), static_cast<int> (name.nitems));
            XFree (name.value);
        }

        shown.push_back (window);
    }

    // The child list comes from Xlib and is freed with XFree even when no window was shown.
    if (children != nullptr)
        XFree (children);

    return shown;
}

std::optional<juce::Image> WindowPixels::readPixels (unsigned long window, juce::Rectangle<int> area,
                                                     juce::String& error) const
{
    // Reads from the window's own origin, so only the area's size matters here; the unique_ptr
    // frees the XImage on every return.
    const std::unique_ptr<XImage, XImageDeleter> image (
        XGetImage (display, window, 0, 0, static_cast<unsigned int> (area.getWidth()),
                   static_cast<unsigned int> (area.getHeight()), AllPlanes, ZPixmap));

    if (image == nullptr)
    {
        error = "the X server gave no image of the window";
        return std::nullopt;
    }

    return toImage (*image);
}

std::optional<juce::Image> WindowPixels::readScreenPixels (juce::Rectangle<int> area, juce::String& error) const
{
    // Reads the root window at the area's place, so what covers it shows as well.
    const std::unique_ptr<XImage, XImageDeleter> image (XGetImage (
        display, DefaultRootWindow (display), area.getX(), area.getY(), static_cast<unsigned int> (area.getWidth()),
        static_cast<unsigned int> (area.getHeight()), AllPlanes, ZPixmap));

    if (image == nullptr)
    {
        error = "the X server gave no image of the screen";
        return std::nullopt;
    }

    return toImage (*image);
}

#else
namespace
{
// Wine keeps the X window that shows a top-level window as a property of it. Under wine the
// host names windows by that id, as on Linux, so that X tools (xdotool) find them; on
// Windows itself a window is named by its handle.
constexpr const char* xWindowProperty = "__wine_x11_whole_window";

unsigned long idOf (HWND window)
{
    // Under wine the property holds the X window id; when it is absent, the handle's value is the
    // id.
    if (const auto xWindow = reinterpret_cast<std::uintptr_t> (GetPropA (window, xWindowProperty)); xWindow != 0)
        return static_cast<unsigned long> (xWindow);
    return static_cast<unsigned long> (reinterpret_cast<std::uintptr_t> (window));
}

struct Search
{
    unsigned long id = 0;
    HWND found = nullptr;
};

BOOL CALLBACK matchId (HWND window, LPARAM context)
{
    auto& search = *reinterpret_cast<Search*> (context);
    // Returning TRUE goes on to the next window; FALSE stops the enumeration at the first match.
    if (idOf (window) != search.id)
        return TRUE;
    search.found = window;
    return FALSE;
}

// The top-level window of this id, of any process; null when there is none.
HWND windowOf (unsigned long id)
{
    // Id 0 names no window, so it skips the enumeration.
    if (id == 0)
        return nullptr;
    Search search;
    search.id = id;
    EnumWindows (matchId, reinterpret_cast<LPARAM> (&search));
    return search.found;
}

BOOL CALLBACK collectShown (HWND window, LPARAM context)
{
    // Keeps windows that are visible and not minimised; TRUE continues through every top-level
    // window.
    if (IsWindowVisible (window) && ! IsIconic (window))
        reinterpret_cast<std::vector<HWND>*> (context)->push_back (window);
    return TRUE;
}

// Where the window's client area (the framework's component, without a frame wine or
// Windows may draw) is on the screen.
std::optional<juce::Rectangle<int>> clientArea (HWND window)
{
    if (window == nullptr || ! IsWindowVisible (window) || IsIconic (window))
        return std::nullopt;

    RECT client {};
    POINT origin {};
    // ClientToScreen moves the client area's origin, 0,0, into screen coordinates.
    if (! GetClientRect (window, &client) || ! ClientToScreen (window, &origin))
        return std::nullopt;

    return juce::Rectangle<int> (origin.x, origin.y, client.right - client.left, client.bottom - client.top);
}

struct ScreenDc
{
    ScreenDc() : dc (GetDC (nullptr)) {}
    ~ScreenDc()
    {
        // Released only when GetDC gave a context.
        if (dc != nullptr)
            ReleaseDC (nullptr, dc);
    }
    HDC dc;
};

// The screen's pixels in the area, read through the screen's device context: under wine
// that is the X server's root window, so what any process shows there, as a person sees it.
std::optional<juce::Image> readScreen (juce::Rectangle<int> area)
{
    const ScreenDc screen;
    if (screen.dc == nullptr)
        return std::nullopt;

    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (info.bmiHeader);
    info.bmiHeader.biWidth = area.getWidth();
    // A negative height makes a top-down bitmap, so row 0 of the bits is the top row of the area.
    info.bmiHeader.biHeight = -area.getHeight(); // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    void* bits = nullptr;
    // Both GDI objects are deleted on every return by their deleters.
    const std::unique_ptr<std::remove_pointer_t<HBITMAP>, decltype (&DeleteObject)> bitmap (
        CreateDIBSection (screen.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0), &DeleteObject);
    const std::unique_ptr<std::remove_pointer_t<HDC>, decltype (&DeleteDC)> memory (CreateCompatibleDC (screen.dc),
                                                                                    &DeleteDC);
    // Without the bitmap, a memory context or its bits, nothing can be copied.
    if (bitmap == nullptr || memory == nullptr || bits == nullptr)
        return std::nullopt;

    const auto previous = SelectObject (memory.get(), bitmap.get());
    // CAPTUREBLT includes layered windows in the copy, so the picture matches what is shown.
    const bool copied = BitBlt (memory.get(), 0, 0, area.getWidth(), area.getHeight(), screen.dc, area.getX(),
                                area.getY(), SRCCOPY | CAPTUREBLT) != 0;
    // GdiFlush makes sure the copy has landed in bits before they are read.
    GdiFlush();
    // The previous bitmap goes back into the memory context before the DIB is deleted.
    SelectObject (memory.get(), previous);
    if (! copied)
        return std::nullopt;

    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false, juce::SoftwareImageType());
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    const auto* source = static_cast<const juce::uint8*> (bits);

    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            // BGRX, as a 32-bit DIB holds it.
            const auto* pixel = source + (static_cast<std::ptrdiff_t> (y) * area.getWidth() + x) * 4;
            reinterpret_cast<juce::PixelRGB*> (pixels.getPixelPointer (x, y))
                ->setARGB (255, pixel[2], pixel[1], pixel[0]);
        }

    return image;
}
} // namespace

// The Windows host needs no connection of its own: the screen is always there to read.
WindowPixels::WindowPixels() = default;
WindowPixels::~WindowPixels() = default;

bool WindowPixels::isConnected() const noexcept { return true; }

unsigned long WindowPixels::idOfNativeWindow (void* handle)
{
    // A null handle gives id 0, which windowOf treats as no window.
    return handle != nullptr ? idOf (static_cast<HWND> (handle)) : 0;
}

juce::Rectangle<int> WindowPixels::screenBounds() const
{
    // The primary screen's size, with its top-left corner at 0,0.
    return { GetSystemMetrics (SM_CXSCREEN), GetSystemMetrics (SM_CYSCREEN) };
}

std::optional<juce::Rectangle<int>> WindowPixels::shownArea (unsigned long window) const
{
    // The id is looked up anew on each call, so a closed window gives no area.
    return clientArea (windowOf (window));
}

std::vector<WindowPixels::ShownWindow> WindowPixels::shownWindows() const
{
    std::vector<HWND> windows;
    EnumWindows (collectShown, reinterpret_cast<LPARAM> (&windows));

    // EnumWindows lists from the top down.
    std::vector<ShownWindow> shown;
    // Walked in reverse so that, as on X11, the list runs bottom first.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
    {
        const auto area = clientArea (*it);
        // Empty client areas are skipped as well as hidden and minimised windows.
        if (! area.has_value() || area->isEmpty())
            continue;

        ShownWindow window;
        window.id = idOf (*it);
        window.area = *area;
        wchar_t title[256] {};
        // The title is cut to what fits in 256 wide characters, including the terminator.
        GetWindowTextW (*it, title, static_cast<int> (std::size (title)));
        window.name = juce::String (title);
        shown.push_back (window);
    }
    return shown;
}

std::optional<juce::Image> WindowPixels::readPixels (unsigned long, juce::Rectangle<int> area,
                                                     juce::String& error) const
{
    // The window id is unused: the area is read from the screen, so whatever covers the window is
    // captured too.
    auto image = readScreen (area);
    if (! image.has_value())
        error = "the screen's pixels could not be read";
    return image;
}

std::optional<juce::Image> WindowPixels::readScreenPixels (juce::Rectangle<int> area, juce::String& error) const
{
    return readPixels (0, area, error);
}
#endif

std::optional<juce::Image> WindowPixels::capture (unsigned long window, juce::String& error) const
{
    // An empty screen means nothing can be read at all.
    if (screenBounds().isEmpty())
    {
        error = "no connection to the X server (is DISPLAY set?)";
        return std::nullopt;
    }

    const auto area = shownArea (window);

    if (! area.has_value())
    {
        error = "the window is not shown on the screen";
        return std::nullopt;
    }

    // The server has pixels only for what is on the screen.
    if (! screenBounds().contains (*area))
    {
        error = "the window (" + area->toString() + ") reaches past the screen (" + screenBounds().toString() + ")";
        return std::nullopt;
    }

    return readPixels (window, *area, error);
}

std::optional<juce::Image> WindowPixels::captureScreen (juce::Rectangle<int> area, juce::String& error) const
{
    if (screenBounds().isEmpty())
    {
        error = "no connection to the X server (is DISPLAY set?)";
        return std::nullopt;
    }

    // An empty area is rejected as well as one reaching past the screen.
    if (area.isEmpty() || ! screenBounds().contains (area))
    {
        error = "the area (" + area.toString() + ") is not on the screen (" + screenBounds().toString() + ")";
        return std::nullopt;
    }

    return readScreenPixels (area, error);
}

bool isOneColour (const juce::Image& image, juce::Colour* colour)
{
    // An invalid image counts as not one colour, and colour is left as it was.
    if (! image.isValid())
        return false;

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const auto first = pixels.getPixelColour (0, 0);

    // colour is set from the top-left pixel before the scan, even when the image turns out not to
    // be flat.
    if (colour != nullptr)
        *colour = first;

    const auto rowBytes = static_cast<size_t> (pixels.width * pixels.pixelStride);
    const auto* firstPixel = pixels.getPixelPointer (0, 0);

    for (int y = 0; y < pixels.height; ++y)
    {
        // Each row starts at its own line pointer, since a row's stride may exceed width times
        // pixelStride.
        const auto* row = pixels.getLinePointer (y);

        for (size_t offset = 0; offset < rowBytes; offset += static_cast<size_t> (pixels.pixelStride))
            if (std::memcmp (row + offset, firstPixel, static_cast<size_t> (pixels.pixelStride)) != 0)
                return false;
    }

    return true;
}

bool differsIn (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    // Images of different sizes, or an invalid one, count as not differing.
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return false;

    // The area is clipped to the images, so a part of it outside them is ignored.
    const auto inside = area.getIntersection (a.getBounds());
    for (int y = inside.getY(); y < inside.getBottom(); ++y)
        for (int x = inside.getX(); x < inside.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return true;
    return false;
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    // A difference in format counts as different pixels even when the colours match.
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return false;

    const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);
    // Only the pixel bytes of each row are compared, not any padding after them.
    const auto rowBytes = static_cast<size_t> (first.width * first.pixelStride);

    for (int y = 0; y < first.height; ++y)
        if (std::memcmp (first.getLinePointer (y), second.getLinePointer (y), rowBytes) != 0)
            return false;

    return true;
}

bool writePng (const juce::Image& image, const juce::File& file, juce::String& error)
{
    // The folder is made first, with any missing parents, since a shot may be the first file in
    // it.
    if (! file.getParentDirectory().createDirectory())
    {
        error = "cannot create the folder " + file.getParentDirectory().getFullPathName();
        return false;
    }

    // The old file is deleted because a FileOutputStream appends to a file that already exists.
    if (file.exists() && ! file.deleteFile())
    {
        error = "cannot replace " + file.getFullPathName();
        return false;
    }

    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;

    if (! out.openedOk() || ! png.writeImageToStream (image, out))
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    // Flushes before checking the stream's status, so a failed write of the buffered bytes is
    // reported too.
    out.flush();

    if (out.getStatus().failed())
    {
        error = "cannot write " + file.getFullPathName() + ": " + out.getStatus().getErrorMessage();
        return false;
    }

    return true;
}
} // namespace quell::host
