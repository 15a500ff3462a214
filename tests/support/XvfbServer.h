#pragma once

#include <string>
#include <sys/types.h>

// A virtual X server of the test's own (Xvfb) on the first free display: no TCP, only
// the local sockets, so it works inside a private network namespace. It ends with this
// object, and with the process that started it if that dies first.
class XvfbServer
{
public:
    // Large enough for the largest editor window, 4800 x 2628 pixels.
    static constexpr const char* defaultScreen = "5000x2700x24";

    explicit XvfbServer (const std::string& screen = defaultScreen);
    ~XvfbServer();

    XvfbServer (const XvfbServer&) = delete;
    XvfbServer& operator= (const XvfbServer&) = delete;

    // True once the server said which display it serves.
    bool Running() const { return ! display.empty(); }

    // ":N", empty when the server did not start.
    const std::string& Display() const { return display; }

    // Why the server did not start.
    const std::string& Error() const { return error; }

    // Sets DISPLAY for this process and every process it starts. Call it before any
    // other thread runs: setenv is not safe against readers on other threads.
    void ExportDisplay() const;

private:
    void Start (const std::string& screen);
    void Stop();

    pid_t pid = -1;
    std::string display;
    std::string error;
};
