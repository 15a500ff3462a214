#pragma once

#include <string>
#include <sys/types.h>

// A window manager (Debian's openbox) on the X server that DISPLAY names, as every Linux
// desktop runs one: it frames and focuses the top-level windows, and moves the keyboard
// focus on its own when the user clicks. No compositor. It ends with this object, and with
// the process that started it if that dies first.
class WindowManager
{
public:
    // Starts it and waits until it manages the screen.
    WindowManager();
    ~WindowManager();

    WindowManager (const WindowManager&) = delete;
    WindowManager& operator= (const WindowManager&) = delete;

    bool Running() const { return error.empty(); }
    // Why it does not run.
    const std::string& Error() const { return error; }

private:
    pid_t pid = -1;
    std::string error;
};
