/*
 * Starts openbox as a child program and polls every 20 ms until the root window names a supporting
 * window, giving up when openbox ends or the bound passes; error then holds the reason and Running
 * reports false. The destructor hands pid to StopChildProgram, -1 when openbox was never started
 * or ended at its start.
 */
#include "WindowManager.h"

#include "ChildProgram.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

namespace
{
// openbox manages the screen within a fraction of a second; the bound only catches one
// that hangs.
constexpr auto startBound = std::chrono::seconds (20);

// The manager says it runs by the root window's _NET_SUPPORTING_WM_CHECK.
bool ScreenIsManaged()
{
    const std::unique_ptr<Display, int (*) (Display*)> display (XOpenDisplay (nullptr), XCloseDisplay);
    if (display == nullptr)
        return false;

    // True asks only for an existing atom: None means no client has created it on this server, so
    // no manager has announced itself yet.
    const auto check = XInternAtom (display.get(), "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;

    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    const auto read = XGetWindowProperty (display.get(), DefaultRootWindow (display.get()), check, 0, 1, False,
                                          XA_WINDOW, &type, &format, &count, &left, &data);
    // Managed only when the property holds exactly one window id.
    const bool managed = read == Success && type == XA_WINDOW && count == 1;
    if (data != nullptr)
        XFree (data);
    return managed;
}
} // namespace

WindowManager::WindowManager()
{
    pid = StartChildProgram ({ "openbox" });
    if (pid < 0)
    {
        error = std::string ("cannot start openbox: ") + std::strerror (errno);
        return;
    }

    const auto until = std::chrono::steady_clock::now() + startBound;
    while (! ScreenIsManaged())
    {
        if (! ChildProgramRuns (pid))
        {
            // The child has already ended, so -1 is what the destructor passes on.
            pid = -1;
            error = "openbox ended at its start; is it installed (package openbox)?";
            return;
        }
        if (std::chrono::steady_clock::now() > until)
        {
            error = "openbox did not manage the screen within 20 s";
            return;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
}

WindowManager::~WindowManager() { StopChildProgram (pid); }
