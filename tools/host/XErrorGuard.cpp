#include "XErrorGuard.h"

#if defined(_WIN32)
namespace quell::host
{
// No X server on Windows: nothing to guard.
bool installXErrorHandler() { return false; }
} // namespace quell::host
#else

#include <X11/Xlib.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>

namespace quell::host
{
namespace
{
using SetErrorHandlerFn = XErrorHandler (*) (XErrorHandler);
using GetErrorTextFn = int (*) (Display*, int, char*, int);

GetErrorTextFn getErrorText = nullptr;

// One bit for each pair of error code and request: each kind is logged once. Without a
// window manager (as under Xvfb) the framework asks for window-manager properties on
// every repaint and would fill the log with the same line. The handler runs on whichever
// thread reads the error, hence atomics.
std::array<std::atomic<std::uint64_t>, 256 * 256 / 64> kindsSeen {};

bool firstOfItsKind (const XErrorEvent& event)
{
    const auto kind = static_cast<unsigned> (event.error_code) * 256u + static_cast<unsigned> (event.request_code);
    const auto bit = std::uint64_t { 1 } << (kind % 64);
    return (kindsSeen[kind / 64].fetch_or (bit) & bit) == 0;
}

int logXError (Display* display, XErrorEvent* event)
{
    if (! firstOfItsKind (*event))
        return 0;

    char text[128] = "unknown error";

    if (getErrorText != nullptr && display != nullptr)
        getErrorText (display, event->error_code, text, static_cast<int> (sizeof (text)));

    std::fprintf (stderr,
                  "quell-host: X error ignored: %s (code %d, request %d.%d, resource 0x%lx); more of this kind "
                  "are not shown\n",
                  text, static_cast<int> (event->error_code), static_cast<int> (event->request_code),
                  static_cast<int> (event->minor_code), static_cast<unsigned long> (event->resourceid));
    return 0;
}
} // namespace

bool installXErrorHandler()
{
    static std::once_flag once;
    static bool installed = false;

    std::call_once (once,
                    []
                    {
                        // The same soname the framework opens, so both share one Xlib and so one
                        // process-wide handler. Never closed: the handler must outlive every display.
                        auto* library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

                        if (library == nullptr)
                            return;

                        auto setErrorHandler =
                            reinterpret_cast<SetErrorHandlerFn> (dlsym (library, "XSetErrorHandler"));
                        getErrorText = reinterpret_cast<GetErrorTextFn> (dlsym (library, "XGetErrorText"));

                        if (setErrorHandler == nullptr)
                            return;

                        setErrorHandler (logXError);
                        installed = true;
                    });

    return installed;
}
} // namespace quell::host
#endif
