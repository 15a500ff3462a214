/*
 * Parses quell-host script lines against one table of command syntaxes. The first word picks a
 * table entry, whose argument list drives takeArgument for each following word in order, and whose
 * takesInstance flag allows one more trailing word as the instance index. Numbers are accepted
 * only as plain decimal text within fixed bounds, and each failure gives an empty result with an
 * error naming the command and the bad word. The same table's summaries make the usage text, and
 * the part of a summary before its first double space is the usage shown on an arity mistake.
 */
#include "HostScript.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace quell::host
{
namespace
{
using Kind = ScriptCommand::Kind;

// Bounds that keep a typo from asking for something absurd.
constexpr int mostInstances = 64;
// 600000 ms is ten minutes, the longest a wait-ms may ask for.
constexpr int longestWaitMs = 600000;
// Bound on a window side; x and y stop one below it.
constexpr int largestWindowSide = 100000;
constexpr int mostParameters = 100000;
// X window ids are 29-bit numbers.
constexpr juce::int64 largestWindowId = 0x1fffffff;

// What each word after the command means; takeArgument maps each one to a field of ScriptCommand.
enum class Argument
{
    count, // instances
    // Stored in count, like the number of instances.
    milliseconds,
    name,
    width,
    height,
    // The index is stored in count too, since no command takes both.
    parameter,
    value,
    x,
    y,
    colour,
    windowId
};

// One table row: word must equal the line's first word; arguments are all required and read in
// order; takesInstance permits one extra trailing index.
struct Syntax
{
    const char* word;
    Kind kind;
    std::vector<Argument> arguments;
    bool takesInstance;
    // Usage line: the text before its first double space is the usage form, the rest the
    // description.
    const char* summary;
};

const std::vector<Syntax>& syntaxes()
{
    // Built once, on first use. Every word is distinct, so the first match is the only match, and
    // the order matters only for the usage text.
    static const std::vector<Syntax> all {
        { "instances",
          Kind::instances,
          { Argument::count },
          false,
          "instances N             make or release instances until N are live" },
        { "open-editor",
          Kind::openEditor,
          {},
          true,
          "open-editor [I]         open instance I's editor in a window of its own" },
        { "close-editor",
          Kind::closeEditor,
          {},
          true,
          "close-editor [I]        delete the editor and its window; prints how long it took" },
        { "wait-ms",
          Kind::waitMs,
          { Argument::milliseconds },
          false,
          "wait-ms N               run the message loop for N ms" },
        { "shot",
          Kind::shot,
          { Argument::name },
          true,
          "shot NAME [I]           save the window's pixels as NAME.png; prints path and size" },
        { "wait-not-flat",
          Kind::waitNotFlat,
          {},
          true,
          "wait-not-flat [I]       wait until the window shows more than one colour" },
        { "wait-shot-changes",
          Kind::waitShotChanges,
          { Argument::name },
          true,
          "wait-shot-changes NAME [I]\n                          wait until the window differs from shot NAME" },
        { "wait-size",
          Kind::waitSize,
          { Argument::width, Argument::height },
          true,
          "wait-size W H [I]       wait until the window is W x H" },
        { "set-parameter",
          Kind::setParameter,
          { Argument::parameter, Argument::value },
          true,
          "set-parameter P V [I]   set parameter P (from 0) to V (0..1) as a host does" },
        { "parameter",
          Kind::parameter,
          { Argument::parameter },
          true,
          "parameter P [I]         print parameter P's value (0..1) as the host sees it" },
        { "wait-parameter",
          Kind::waitParameter,
          { Argument::parameter, Argument::value },
          true,
          "wait-parameter P V [I]  wait until parameter P is V (0..1, within 0.0005)" },
        { "pixel",
          Kind::pixel,
          { Argument::x, Argument::y },
          true,
          "pixel X Y [I]           print the colour of the window's pixel at X, Y as #RRGGBB" },
        { "wait-pixel",
          Kind::waitPixel,
          { Argument::x, Argument::y, Argument::colour },
          true,
          "wait-pixel X Y RRGGBB [I]\n                          wait until the window's pixel at X, Y has that "
          "colour" },
        { "shot-window",
          Kind::shotWindow,
          { Argument::name, Argument::windowId },
          false,
          "shot-window NAME XID    save the pixels of any shown X window (a menu, an alert) as NAME.png" },
        { "window-id", Kind::windowId, {}, true, "window-id [I]           print the window's X id (for xdotool)" },
        { "quit", Kind::quit, {}, false, "quit                    close every editor, release the instances and end" },
    };
    return all;
}

// Only plain decimal digits: "+3", "3.0" or "0x3" are mistakes, not 3.
std::optional<int> wholeNumber (const juce::String& text, int lowest, int highest)
{
    // The nine-digit cap keeps getIntValue within int: the largest accepted text, 999999999, fits
    // before the range check.
    if (text.isEmpty() || text.length() > 9 || ! text.containsOnly ("0123456789"))
        return std::nullopt;

    const auto number = text.getIntValue();
    return number >= lowest && number <= highest ? std::optional<int> (number) : std::nullopt;
}

std::optional<float> unitValue (const juce::String& text)
{
    // Digits with at most one dot: "0.5", ".5" and "1." pass, while "-0", "1e0" and a lone "."
    // fail. strtod then reads the text; the range check rejects "1.5", and isfinite rejects digit
    // strings too long for a double.
    if (text.isEmpty() || ! text.containsOnly ("0123456789.") || text.indexOfChar ('.') != text.lastIndexOfChar ('.') ||
        text == ".")
        return std::nullopt;

    const auto number = std::strtod (text.toRawUTF8(), nullptr);
    return std::isfinite (number) && number >= 0.0 && number <= 1.0 ? std::optional<float> (static_cast<float> (number))
                                                                    : std::nullopt;
}

// A shot's name becomes a file name in the shots folder, so it may not leave it.
bool isShotName (const juce::String& text)
{
    // The allowed characters hold no path separator, and a leading '.' is refused, so a name can
    // neither climb out of the folder nor make a hidden file.
    return text.isNotEmpty() && text.length() <= 100 && text[0] != '.' &&
           text.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-");
}

// Reads a whole number into target; false with the reason when it is not one in range.
bool takeNumber (const juce::String& text, int lowest, int highest, const juce::String& what, int& target,
                 juce::String& error)
{
    const auto number = wholeNumber (text, lowest, highest);

    if (! number.has_value())
    {
        // For example: not a width in pixels: "0"; parseScriptLine then puts the command word in
        // front.
        error = "not " + what + ": \"" + text + "\"";
        return false;
    }

    target = *number;
    return true;
}

bool takeArgument (Argument argument, const juce::String& text, ScriptCommand& command, juce::String& error)
{
    switch (argument)
    {
        case Argument::count:
            // 0 is accepted and asks for no live instances.
            return takeNumber (text, 0, mostInstances,
                               "a number of instances (0.." + juce::String (mostInstances) + ")", command.count, error);

        case Argument::milliseconds:
            return takeNumber (text, 0, longestWaitMs, "a time in ms (0.." + juce::String (longestWaitMs) + ")",
                               command.count, error);

        case Argument::width:
            // Sizes start at 1, while x and y start at 0 and end at 99999, one below the largest
            // side.
            return takeNumber (text, 1, largestWindowSide, "a width in pixels", command.width, error);

        case Argument::height:
            return takeNumber (text, 1, largestWindowSide, "a height in pixels", command.height, error);

        case Argument::parameter:
            return takeNumber (text, 0, mostParameters, "a parameter index", command.count, error);

        case Argument::x:
            return takeNumber (text, 0, largestWindowSide - 1, "an x position in pixels", command.x, error);

        case Argument::y:
            return takeNumber (text, 0, largestWindowSide - 1, "a y position in pixels", command.y, error);

        case Argument::colour:
            if (text.length() != 6 || ! text.containsOnly ("0123456789abcdefABCDEF"))
            {
                error = "not a colour RRGGBB: \"" + text + "\"";
                return false;
            }

            // Six hex digits fit in 32 bits with the top byte zero: "FF8000" becomes 0xFF8000.
            command.colour = static_cast<juce::uint32> (text.getHexValue32());
            return true;

        case Argument::windowId:
        {
            // Read before the checks but used only after them; the ten-digit cap keeps it within
            // int64, and the range check rejects 0 and ids above largestWindowId.
            const auto id = text.getLargeIntValue();

            if (text.isEmpty() || text.length() > 10 || ! text.containsOnly ("0123456789") || id < 1 ||
                id > largestWindowId)
            {
                error = "not an X window id (a decimal number): \"" + text + "\"";
                return false;
            }

            command.window = static_cast<unsigned long> (id);
            return true;
        }

        case Argument::name:
            if (! isShotName (text))
            {
                error = "not a shot name (letters, digits, '.', '_', '-'; not starting with '.'): \"" + text + "\"";
                return false;
            }

            command.name = text;
            return true;

        case Argument::value:
            if (const auto value = unitValue (text))
            {
                command.value = *value;
                return true;
            }

            error = "not a parameter value (0..1): \"" + text + "\"";
            return false;
    }

    // Reached only for an Argument value that the switch does not name.
    return false;
}
} // namespace

std::optional<ScriptCommand> parseScriptLine (const juce::String& line, juce::String& error)
{
    // Cleared first, so an empty result with an empty error means a blank or comment line.
    error.clear();
    const auto trimmed = line.trim();

    if (trimmed.isEmpty() || trimmed.startsWithChar ('#'))
        return std::nullopt;

    // Splits on spaces and tabs with no quote characters, so no argument can contain a space;
    // removeEmptyStrings drops the empty tokens that runs of separators leave.
    auto words = juce::StringArray::fromTokens (trimmed, " \t", "");
    words.removeEmptyStrings();

    for (const auto& syntax : syntaxes())
    {
        // words[0] is never empty here, since trimmed is not empty. The comparison is
        // case-sensitive, so "Quit" matches nothing.
        if (words[0] != syntax.word)
            continue;

        const auto given = words.size() - 1;
        const auto needed = static_cast<int> (syntax.arguments.size());

        // wait-size takes 2 or 3 words after its own and quit exactly 0; anything else reports the
        // usage form, for wait-size "wait-size W H [I]".
        if (given < needed || given > needed + (syntax.takesInstance ? 1 : 0))
        {
            error = juce::String (syntax.word) + ": wrong number of arguments; usage: " +
                    juce::String (syntax.summary).upToFirstOccurrenceOf ("  ", false, false).trim();
            return std::nullopt;
        }

        ScriptCommand command;
        command.kind = syntax.kind;

        for (int i = 0; i < needed; ++i)
        {
            // Arguments are read in table order starting at words[1]; the first bad one stops the
            // parse, and its error gets the command word in front.
            if (! takeArgument (syntax.arguments[static_cast<size_t> (i)], words[i + 1], command, error))
            {
                error = juce::String (syntax.word) + ": " + error;
                return std::nullopt;
            }
        }

        // The extra word is always the last, words[given], and may name only instances 0 to 63.
        if (given > needed)
        {
            const auto index = wholeNumber (words[given], 0, mostInstances - 1);

            if (! index.has_value())
            {
                error = juce::String (syntax.word) + ": not an instance index (0.." + juce::String (mostInstances - 1) +
                        "): \"" + words[given] + "\"";
                return std::nullopt;
            }

            command.instance = *index;
        }

        // Fields this command does not set keep ScriptCommand's defaults, instance 0 among them.
        return command;
    }

    // Reached when no table word equals the first word.
    error = "unknown command \"" + words[0] + "\"";
    return std::nullopt;
}

juce::String scriptCommandSummary()
{
    juce::String text;

    // Each row gets a two-space indent and a newline; continuation lines inside a summary carry
    // their own indent.
    for (const auto& syntax : syntaxes())
        text << "  " << syntax.summary << "\n";

    return text;
}
} // namespace quell::host
