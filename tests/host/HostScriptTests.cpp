// The host's script language is read strictly: a test that misspells a command or
// gives a wrong argument must fail at once, not run something else. No plug-in needed.

#include "HostScript.h"

#include <gtest/gtest.h>

namespace
{
using quell::host::parseScriptLine;
using quell::host::ScriptCommand;
using Kind = ScriptCommand::Kind;

// Each row gives every field the parser fills, and fields a command does not use must stay zero or
// empty, so a row also shows the parser leaves those alone.
TEST (HostScript, ReadsEveryCommandWithItsArguments)
{
    struct Case
    {
        const char* line;
        Kind kind;
        int instance, count, width, height;
        float value;
        const char* name;
        // These default to zero so that rows for commands without a position, colour or window can
        // end at the name.
        int x = 0, y = 0;
        juce::uint32 colour = 0;
        unsigned long window = 0;
    };

    // Traced cases: "  open-editor\t3  " shows that spaces and tabs around and between words are
    // accepted. "set-parameter 3 0.75 1" puts the parameter index in count, the value in value and
    // the trailing instance in instance, while "set-parameter 0 1" leaves instance at 0. "ADD8e6"
    // shows that the colour's hex digits are read in either case.
    const Case cases[] = {
        { "instances 4", Kind::instances, 0, 4, 0, 0, 0.0f, "" },
        { "open-editor", Kind::openEditor, 0, 0, 0, 0, 0.0f, "" },
        { "  open-editor\t3  ", Kind::openEditor, 3, 0, 0, 0, 0.0f, "" },
        { "close-editor 2", Kind::closeEditor, 2, 0, 0, 0, 0.0f, "" },
        { "wait-ms 250", Kind::waitMs, 0, 250, 0, 0, 0.0f, "" },
        { "shot front-panel_1.x", Kind::shot, 0, 0, 0, 0, 0.0f, "front-panel_1.x" },
        { "shot b 1", Kind::shot, 1, 0, 0, 0, 0.0f, "b" },
        { "wait-not-flat 1", Kind::waitNotFlat, 1, 0, 0, 0, 0.0f, "" },
        { "wait-shot-changes before 2", Kind::waitShotChanges, 2, 0, 0, 0, 0.0f, "before" },
        { "wait-size 880 240", Kind::waitSize, 0, 0, 880, 240, 0.0f, "" },
        { "set-parameter 3 0.75 1", Kind::setParameter, 1, 3, 0, 0, 0.75f, "" },
        { "set-parameter 0 1", Kind::setParameter, 0, 0, 0, 0, 1.0f, "" },
        { "parameter 5 1", Kind::parameter, 1, 5, 0, 0, 0.0f, "" },
        { "wait-parameter 2 0.25", Kind::waitParameter, 0, 2, 0, 0, 0.25f, "" },
        { "pixel 20 64", Kind::pixel, 0, 0, 0, 0, 0.0f, "", 20, 64 },
        { "wait-pixel 20 64 ADD8e6 1", Kind::waitPixel, 1, 0, 0, 0, 0.0f, "", 20, 64, 0xadd8e6 },
        { "shot-window menu 4194311", Kind::shotWindow, 0, 0, 0, 0, 0.0f, "menu", 0, 0, 0, 4194311 },
        { "window-id 1", Kind::windowId, 1, 0, 0, 0, 0.0f, "" },
        { "quit", Kind::quit, 0, 0, 0, 0, 0.0f, "" },
    };

    for (const auto& c : cases)
    {
        // All cases share one test, so this names the failing line in each message.
        SCOPED_TRACE (c.line);
        juce::String error;
        const auto command = parseScriptLine (c.line, error);
        // An assertion here ends the whole test, which keeps the checks below from reading an
        // empty optional.
        ASSERT_TRUE (command.has_value()) << error;
        // A parsed line must not also report an error.
        EXPECT_TRUE (error.isEmpty());
        EXPECT_EQ (command->kind, c.kind);
        EXPECT_EQ (command->instance, c.instance);
        EXPECT_EQ (command->count, c.count);
        EXPECT_EQ (command->width, c.width);
        EXPECT_EQ (command->height, c.height);
        EXPECT_FLOAT_EQ (command->value, c.value);
        EXPECT_EQ (command->name, juce::String (c.name));
        EXPECT_EQ (command->x, c.x);
        EXPECT_EQ (command->y, c.y);
        EXPECT_EQ (command->colour, c.colour);
        EXPECT_EQ (command->window, c.window);
    }
}

// These yield no command and, unlike a rejected line, no error either, which lets a caller tell
// the two apart. A "#" counts as a comment after leading whitespace too.
TEST (HostScript, SkipsBlankLinesAndComments)
{
    for (const auto* line : { "", "   \t", "# open-editor", "  #anything at all" })
    {
        juce::String error;
        EXPECT_FALSE (parseScriptLine (line, error).has_value()) << line;
        EXPECT_TRUE (error.isEmpty()) << line << ": " << error;
    }
}

// The check is only that the error contains the reason, so the wording around it may change
// without breaking these cases.
TEST (HostScript, RejectsWhatIsNotACommandSayingWhy)
{
    struct Case
    {
        const char* line;
        const char* reason; // a part of the error
    };

    // Among these, "0x1", "+5" and "2.0" show that only plain decimal digits pass where an integer
    // is wanted. "OPEN-EDITOR" shows that command names are case-sensitive. "set-parameter 3=0.5"
    // is a single argument, so the argument count fails before any value is read. "open-editor
    // 64", "instances 65" and "wait-ms 600001" sit just past the accepted ranges. "shot
    // ../escape", ".hidden" and "a/b" show that a shot name may not start with a dot or hold a
    // slash.
    const Case cases[] = {
        { "opne-editor", "unknown command \"opne-editor\"" },
        { "OPEN-EDITOR", "unknown command" },
        { "open-editor 1 2", "wrong number of arguments" },
        { "open-editor -1", "not an instance index" },
        { "open-editor 64", "not an instance index" },
        { "open-editor 0x1", "not an instance index" },
        { "instances", "wrong number of arguments" },
        { "instances 65", "not a number of instances" },
        { "instances 2.0", "not a number of instances" },
        { "wait-ms", "wrong number of arguments" },
        { "wait-ms +5", "not a time in ms" },
        { "wait-ms 600001", "not a time in ms" },
        { "shot", "wrong number of arguments" },
        { "shot ../escape", "not a shot name" },
        { "shot .hidden", "not a shot name" },
        { "shot a/b", "not a shot name" },
        { "wait-shot-changes", "wrong number of arguments" },
        { "wait-size 880", "wrong number of arguments" },
        { "wait-size 0 240", "not a width" },
        { "set-parameter 3 1.5", "not a parameter value" },
        { "set-parameter 3 -0.5", "not a parameter value" },
        { "set-parameter 3 0.5.1", "not a parameter value" },
        { "set-parameter 3=0.5", "wrong number of arguments" },
        { "parameter", "wrong number of arguments" },
        { "wait-parameter 2", "wrong number of arguments" },
        { "wait-parameter 2 2", "not a parameter value" },
        { "pixel 20", "wrong number of arguments" },
        { "wait-pixel 20 64", "wrong number of arguments" },
        { "wait-pixel -1 64 ffffff", "not an x position" },
        { "wait-pixel 20 64 fffff", "not a colour" },
        { "wait-pixel 20 64 #fffff", "not a colour" },
        { "wait-pixel 20 64 fffffg", "not a colour" },
        { "shot-window menu", "wrong number of arguments" },
        { "shot-window menu 0", "not an X window id" },
        { "shot-window menu 0x40", "not an X window id" },
        { "shot-window menu 4194311 1", "wrong number of arguments" },
        { "quit now", "wrong number of arguments" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        juce::String error;
        // This uses EXPECT rather than ASSERT so that one wrongly accepted line does not hide the
        // verdicts on the lines after it.
        EXPECT_FALSE (parseScriptLine (c.line, error).has_value());
        // Printing the whole error shows which check fired when it was not the expected one.
        EXPECT_TRUE (error.contains (c.reason)) << "error: " << error;
    }
}
} // namespace
