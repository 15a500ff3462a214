#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace quell::host
{
// One line of a quell-host script. Instances and windows are named by their index from
// 0, in the order the instances were made; the index is optional and 0 when left out.
struct ScriptCommand
{
    enum class Kind
    {
        instances,       // instances N: make or release instances until N are live
        openEditor,      // open-editor [I]
        closeEditor,     // close-editor [I]
        waitMs,          // wait-ms N: run the message loop for N ms
        shot,            // shot NAME [I]: save the window's pixels as NAME.png
        waitNotFlat,     // wait-not-flat [I]: until the window shows more than one colour
        waitShotChanges, // wait-shot-changes NAME [I]: until the window differs from shot NAME
        waitSize,        // wait-size W H [I]: until the window is W x H
        setParameter,    // set-parameter P V [I]: set parameter P (from 0) to V (0..1)
        parameter,       // parameter P [I]: print parameter P's value as the host sees it
        waitParameter,   // wait-parameter P V [I]: until parameter P is V (0..1)
        pixel,           // pixel X Y [I]: print the colour of the window's pixel (X, Y)
        waitPixel,       // wait-pixel X Y RRGGBB [I]: until the window's pixel (X, Y) has that colour
        shotWindow,      // shot-window NAME XID: save any shown X window's pixels as NAME.png
        windowId,        // window-id [I]: print the window's X id
        quit             // quit
    };

    Kind kind = Kind::quit;
    int instance = 0;
    int count = 0; // instances, wait-ms; the parameter index of the parameter commands
    int width = 0, height = 0;
    int x = 0, y = 0;         // wait-pixel
    juce::uint32 colour = 0;  // wait-pixel: 0xRRGGBB
    unsigned long window = 0; // shot-window: an X window id
    float value = 0.0f;
    juce::String name;
};

// Parses one line strictly: a command, its arguments and nothing more. Blank lines and
// lines starting with '#' give no command and no error. On a mistake, error says what
// is wrong and the result is empty.
std::optional<ScriptCommand> parseScriptLine (const juce::String& line, juce::String& error);

// The commands with their arguments, one a line, for the usage text.
juce::String scriptCommandSummary();
} // namespace quell::host
