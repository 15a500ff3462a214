#include "XErrorGuard.h"

#include <X11/Xlib.h>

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

int logXError (Display* display, XErrorEvent* event)
{
    char text[128] = "unknown error";

    if (getErrorText != nullptr && display != nullptr)
        getErrorText (display, event->error_code, text, static_cast<int> (sizeof (text)));

    std::fprintf (stderr,
                  "quell-host: X error ignored: %s (code %d, request %d.%d, resource 0x%lx)\n",
                  text,
                  static_cast<int> (event->error_code),
                  static_cast<int> (event->request_code),
                  static_cast<int> (event->minor_code),
                  static_cast<unsigned long> (event->resourceid));
    return 0;
}
} // namespace

bool installXErrorHandler()
{
    static std::once_flag once;
    static bool installed = false;

    std::call_once (once, [] {
        // The same soname the framework opens, so both share one Xlib and so one
        // process-wide handler. Never closed: the handler must outlive every display.
        auto* library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

        if (library == nullptr)
            return;

        auto setErrorHandler = reinterpret_cast<SetErrorHandlerFn> (dlsym (library, "XSetErrorHandler"));
        getErrorText = reinterpret_cast<GetErrorTextFn> (dlsym (library, "XGetErrorText"));

        if (setErrorHandler == nullptr)
            return;

        setErrorHandler (logXError);
        installed = true;
    });

    return installed;
}
} // namespace quell::host
