/*
 * Runs script commands against instances of one plug-in and their editor windows, printing one
 * line per result to the output stream and each failure's reason to the error stream. Instances
 * live in slots by index, each holding the instance and, while its editor is open, its window;
 * shots keeps the last image saved under each name, for later comparison. Every wait runs the
 * message loop and calls serviceWindows on each turn, so a pressed close button closes its window
 * even mid-wait. Callers must check the index and the open window with slotWithInstance or
 * openWindow before anything that indexes slots directly.
 */
#include "ScriptRunner.h"

#include "MessageLoop.h"

#include <cmath>
#include <iomanip>

namespace quell::host
{
namespace
{
// How often a wait looks at the window's pixels.
constexpr int pixelPollMs = 50;

// A parameter's value travels as a float through the plug-in's own steps.
constexpr float parameterTolerance = 0.0005f;

// Six hex digits of a 0xRRGGBB value: 0x00ff00 gives "ff00" from toHexString, padded to "00ff00".
juce::String colourText (juce::uint32 rgb)
{
    return juce::String::toHexString (static_cast<int> (rgb)).paddedLeft ('0', 6);
}

juce::String sizeText (const juce::Image& image)
{
    return juce::String (image.getWidth()) + "x" + juce::String (image.getHeight());
}
} // namespace

ScriptRunner::ScriptRunner (PluginLoader& pluginLoader, Settings runnerSettings, std::ostream& output,
                            std::ostream& errorOutput)
    : loader (pluginLoader), settings (std::move (runnerSettings)), out (output), errors (errorOutput)
{
}

// Each editor closes first, so each close time is printed, and popping from the back then releases
// the instances newest first.
ScriptRunner::~ScriptRunner()
{
    for (int index = 0; index < static_cast<int> (slots.size()); ++index)
        closeEditor (index);

    while (! slots.empty())
        slots.pop_back();
}

bool ScriptRunner::start() { return makeInstances (1); }

// Writes the reason with the tool's prefix; std::endl flushes it, so it appears at once even when
// the output goes to a pipe.
bool ScriptRunner::complain (const juce::String& reason)
{
    errors << "quell-host: " << reason << std::endl;
    return false;
}

ScriptRunner::Outcome ScriptRunner::fail (const juce::String& reason)
{
    complain (reason);
    return Outcome::failed;
}

ScriptRunner::Outcome ScriptRunner::run (const ScriptCommand& command)
{
    using Kind = ScriptCommand::Kind;
    // Maps the helpers' true or false onto an outcome; a false helper has already printed its
    // reason.
    const auto result = [] (bool ok) { return ok ? Outcome::carriedOut : Outcome::failed; };

    switch (command.kind)
    {
        case Kind::instances:
            return result (makeInstances (command.count));

        case Kind::openEditor:
            return result (openEditor (command.instance));

        case Kind::closeEditor:
            // closeEditor indexes slots without checking, so the index and the open window are
            // checked here first, with the reason printed.
            if (openWindow (command.instance) == nullptr)
                return Outcome::failed;

            closeEditor (command.instance);
            return Outcome::carriedOut;

        case Kind::waitMs:
            // serviceWindows is passed so that a close button pressed during the wait is handled
            // then, not only between commands.
            runMessageLoopFor (command.count, [this] { serviceWindows(); });
            out << "waited " << command.count << " ms" << std::endl;
            return Outcome::carriedOut;

        case Kind::shot:
            return result (takeShot (command));

        case Kind::waitNotFlat:
            return result (waitFor (command.instance, "more than one colour",
                                    [] (const juce::Image& image) { return ! isOneColour (image); }));

        case Kind::waitShotChanges:
        {
            // The earlier shot must exist before waiting; the lambda captures its image by value,
            // so it compares against the picture as taken.
            const auto earlier = shots.find (command.name);

            if (earlier == shots.end())
                return fail ("wait-shot-changes: no shot named \"" + command.name + "\" was taken");

            const auto before = earlier->second;
            return result (waitFor (command.instance, "a picture other than shot " + command.name,
                                    [before] (const juce::Image& image) { return ! samePixels (image, before); }));
        }

        case Kind::waitSize:
            // The lambda holds command by reference, which only works because waitFor returns
            // before command goes out of scope.
            return result (waitFor (command.instance,
                                    "the size " + juce::String (command.width) + "x" + juce::String (command.height),
                                    [&command] (const juce::Image& image) {
                                        return image.getWidth() == command.width && image.getHeight() == command.height;
                                    }));

        case Kind::setParameter:
            return result (setParameter (command));

        case Kind::parameter:
            return result (printParameter (command));

        case Kind::waitParameter:
            return result (waitParameter (command));

        case Kind::waitPixel:
        {
            const auto x = command.x, y = command.y;
            const auto wanted = command.colour;
            return result (waitFor (command.instance,
                                    "#" + colourText (wanted) + " at " + juce::String (x) + "," + juce::String (y),
                                    [x, y, wanted] (const juce::Image& image) {
                                        // The bounds check comes first, so a point outside a
                                        // smaller image never matches; the mask drops alpha, so a
                                        // wanted 0x00ff00 matches a pixel whose ARGB is
                                        // 0xff00ff00.
                                        return image.getBounds().contains (x, y) &&
                                               (image.getPixelAt (x, y).getARGB() & 0xffffffu) == wanted;
                                    }));
        }

        case Kind::pixel:
            return result (printPixel (command));

        case Kind::shotWindow:
            return result (saveShot (command.name, command.window));

        case Kind::windowId:
            if (auto* window = openWindow (command.instance))
            {
                out << "window " << command.instance << ": " << window->nativeWindow() << std::endl;
                return Outcome::carriedOut;
            }

            return Outcome::failed;

        case Kind::quit:
            return Outcome::quit;
    }

    // Reached only when kind holds a value no case above handles.
    return fail ("a command this host cannot carry out");
}

void ScriptRunner::serviceWindows()
{
    for (int index = 0; index < static_cast<int> (slots.size()); ++index)
    {
        const auto& window = slots[static_cast<size_t> (index)].window;

        // The window's own close button only sets a flag; the window is closed here on the message
        // thread, and the line tells a test it was pressed.
        if (window != nullptr && window->closeWasRequested())
        {
            out << "the close button of window " << index << " was pressed" << std::endl;
            closeEditor (index);
        }
    }
}

bool ScriptRunner::makeInstances (int count)
{
    // Shrinking closes the last slot's editor before its slot is popped, so no window outlives its
    // instance. A count of 0 removes every instance.
    while (static_cast<int> (slots.size()) > count)
    {
        closeEditor (static_cast<int> (slots.size()) - 1);
        slots.pop_back();
    }

    // Growing makes instances one at a time; if one fails, those made so far stay and no
    // "instances" line is printed. From 1 slot, a count of 3 makes two more.
    while (static_cast<int> (slots.size()) < count)
    {
        juce::String error;
        auto instance = loader.createInstance (settings.plugin, settings.sampleRate, settings.blockSize, error);

        if (instance == nullptr)
        {
            return complain ("instance " + juce::String (slots.size()) + ": " + error);
        }

        slots.push_back ({ std::move (instance), nullptr });
    }

    out << "instances " << slots.size() << std::endl;
    return true;
}

bool ScriptRunner::openEditor (int index)
{
    auto* slot = slotWithInstance (index);

    if (slot == nullptr)
        return false;

    if (slot->window != nullptr)
        return complain ("open-editor: the editor of instance " + juce::String (index) + " is open already");

    // Without a connection the framework could make no window either.
    if (! pixels.isConnected())
        return complain ("open-editor: no X display (set DISPLAY, or run under quell-with-xvfb)");

    // Stacked below the editors already open, so earlier windows stay uncovered and can still be
    // read.
    const auto place = placeForNewWindow();
    auto window =
        std::make_unique<EditorWindow> (*slot->instance, place, slot->instance->getName() + " " + juce::String (index));

    // A window that could not open is dropped here, leaving the slot without a window.
    if (! window->isOpen())
        return complain ("open-editor: instance " + juce::String (index) + " has no editor");

    // Ready once the X server shows it: from then on its pixels can be read.
    const auto shown = runMessageLoopUntil ([&] { return pixels.shownArea (window->nativeWindow()).has_value(); },
                                            settings.waitBoundMs);
    // Stored even if it never appeared, so close-editor and the destructor can still close it.
    slot->window = std::move (window);

    if (! shown)
        return complain ("open-editor: the window of instance " + juce::String (index) + " did not appear within " +
                         juce::String (settings.waitBoundMs / 1000.0) + " s");

    // The area is read once more to print where the window was shown.
    const auto area = *pixels.shownArea (slot->window->nativeWindow());
    out << "editor " << index << " open: window " << slot->window->nativeWindow() << " at " << area.getX() << ","
        << area.getY() << " size " << area.getWidth() << "x" << area.getHeight() << std::endl;
    return true;
}

void ScriptRunner::closeEditor (int index)
{
    // Precondition: index lies in range; callers have checked it.
    auto& window = slots[static_cast<size_t> (index)].window;

    if (window == nullptr)
        return;

    const auto ms = window->close();
    window.reset();
    // Fixed notation with two decimals, e.g. "12.34 ms", then default float notation for later
    // numbers.
    out << "editor " << index << " closed in " << std::fixed << std::setprecision (2) << ms << " ms"
        << std::defaultfloat << std::endl;
}

bool ScriptRunner::takeShot (const ScriptCommand& command)
{
    auto* window = openWindow (command.instance);
    return window != nullptr && saveShot (command.name, window->nativeWindow());
}

bool ScriptRunner::saveShot (const juce::String& name, unsigned long window)
{
    juce::String error;
    // Nothing is written or stored unless the capture and the file write both succeed.
    auto image = pixels.capture (window, error);

    if (! image.has_value())
        return complain ("shot " + name + ": " + error);

    const auto file = settings.shotsFolder.getChildFile (name + ".png");

    if (! writePng (*image, file, error))
        return complain ("shot " + name + ": " + error);

    juce::Colour colour;
    const auto flat = isOneColour (*image, &colour);
    // Besides the path and size, tells whether the whole window is a single colour, e.g. a blank
    // editor.
    out << "shot " << name << ": " << file.getFullPathName() << " " << sizeText (*image)
        << (flat ? " one colour #" + colour.toDisplayString (false) : juce::String (" varied")) << std::endl;
    // A shot under a name already taken replaces the earlier image, and its file is replaced as
    // well.
    shots[name] = *image;
    return true;
}

bool ScriptRunner::printPixel (const ScriptCommand& command)
{
    auto* window = openWindow (command.instance);

    if (window == nullptr)
        return false;

    juce::String error;
    const auto image = pixels.capture (window->nativeWindow(), error);

    if (! image.has_value())
        return complain ("pixel: " + error);

    // Out-of-range coordinates are reported with the window's size, not clamped.
    if (! image->getBounds().contains (command.x, command.y))
        return complain ("pixel: " + juce::String (command.x) + "," + juce::String (command.y) +
                         " lies outside the window (" + sizeText (*image) + ")");

    out << "pixel " << command.x << "," << command.y << " of window " << command.instance << " is #"
        << colourText (image->getPixelAt (command.x, command.y).getARGB() & 0xffffffu) << std::endl;
    return true;
}

bool ScriptRunner::waitFor (int index, const juce::String& what,
                            const std::function<bool (const juce::Image&)>& condition)
{
    // Fails early with the reason printed, so no time is spent polling a window that is not open.
    if (openWindow (index) == nullptr)
        return false;

    const auto start = juce::Time::getMillisecondCounterHiRes();
    juce::String error;

    const auto reached = runMessageLoopUntil (
        [&]
        {
            // Close buttons are serviced on each poll; the window is looked up afresh because that
            // may just have closed it.
            serviceWindows();
            auto* window = slots[static_cast<size_t> (index)].window.get();

            if (window == nullptr)
            {
                error = "the window was closed";
                // Returning true ends the loop at once; the check after the loop then reports the
                // closed window.
                return true;
            }

            // A capture that fails leaves its reason in error, which the timeout message reports
            // as the last one.
            const auto image = pixels.capture (window->nativeWindow(), error);
            return image.has_value() && condition (*image);
        },
        settings.waitBoundMs, pixelPollMs);

    // Catches a window closed during the wait, which the loop above ended early.
    if (openWindow (index) == nullptr)
        return false;

    if (! reached)
        return complain ("window " + juce::String (index) + " did not show " + what + " within " +
                         juce::String (settings.waitBoundMs / 1000.0) + " s" +
                         (error.isNotEmpty() ? " (last: " + error + ")" : juce::String()));

    // Elapsed time is measured from before the first poll and rounded to whole milliseconds.
    out << "window " << index << " shows " << what << " after "
        << juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - start) << " ms" << std::endl;
    return true;
}

bool ScriptRunner::setParameter (const ScriptCommand& command)
{
    auto* parameter = parameterOf (command);

    if (parameter == nullptr)
        return false;

    // command.count is the parameter's index; value goes to setValue, which takes the normalised
    // value.
    parameter->setValue (command.value);
    out << "parameter " << command.count << " \"" << parameter->getName (64) << "\" of instance " << command.instance
        << " set to " << command.value << std::endl;
    return true;
}

juce::AudioProcessorParameter* ScriptRunner::parameterOf (const ScriptCommand& command)
{
    auto* slot = slotWithInstance (command.instance);

    if (slot == nullptr)
        return nullptr;

    const auto& parameters = slot->instance->getParameters();

    // Rejects negative indexes and those past the end: with 4 parameters only 0 to 3 pass.
    if (! juce::isPositiveAndBelow (command.count, parameters.size()))
    {
        complain ("the plug-in has no parameter " + juce::String (command.count));
        return nullptr;
    }

    return parameters[command.count];
}

bool ScriptRunner::printParameter (const ScriptCommand& command)
{
    auto* parameter = parameterOf (command);

    if (parameter == nullptr)
        return false;

    out << "parameter " << command.count << " \"" << parameter->getName (64) << "\" of instance " << command.instance
        << " is " << juce::String (parameter->getValue(), 4) << std::endl;
    return true;
}

bool ScriptRunner::waitParameter (const ScriptCommand& command)
{
    auto* parameter = parameterOf (command);

    if (parameter == nullptr)
        return false;

    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto reached = runMessageLoopUntil (
        [&]
        {
            serviceWindows();
            // Accepts values within parameterTolerance, so a target of 0.5 is reached anywhere
            // from 0.4995 to 0.5005.
            return std::abs (parameter->getValue() - command.value) <= parameterTolerance;
        },
        settings.waitBoundMs);

    if (! reached)
        return complain ("parameter " + juce::String (command.count) + " of instance " +
                         juce::String (command.instance) + " did not become " + juce::String (command.value, 4) +
                         " within " + juce::String (settings.waitBoundMs / 1000.0) + " s (it is " +
                         juce::String (parameter->getValue(), 4) + ")");

    out << "parameter " << command.count << " of instance " << command.instance << " is "
        << juce::String (command.value, 4) << " after "
        << juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - start) << " ms" << std::endl;
    return true;
}

ScriptRunner::Slot* ScriptRunner::slotWithInstance (int index)
{
    // The message gives the live count, so a script's off-by-one shows at once.
    if (! juce::isPositiveAndBelow (index, static_cast<int> (slots.size())))
    {
        complain ("there is no instance " + juce::String (index) + " (" + juce::String (slots.size()) + " live)");
        return nullptr;
    }

    return &slots[static_cast<size_t> (index)];
}

EditorWindow* ScriptRunner::openWindow (int index)
{
    auto* slot = slotWithInstance (index);

    if (slot == nullptr)
        return nullptr;

    // Distinguishes a missing instance, reported above, from an instance whose editor is closed.
    if (slot->window == nullptr)
    {
        complain ("the editor of instance " + juce::String (index) + " is not open");
        return nullptr;
    }

    return slot->window.get();
}

juce::Point<int> ScriptRunner::placeForNewWindow() const
{
    // Below the windows already open, so that each one's pixels stay uncovered for as
    // long as the screen has room; then over the first one again.
    int below = 0;

    // The lowest bottom edge among the open windows; with none open, the new window goes to 0,0.
    for (const auto& slot : slots)
        if (slot.window != nullptr)
            below = juce::jmax (below, slot.window->bounds().getBottom());

    // Wraps to the top once the stack passes three quarters of the screen: on a 1080-pixel screen
    // a bottom edge at 400 places the new window at y 400, one at 900 places it at 0.
    return { 0, below < pixels.screenBounds().getHeight() * 3 / 4 ? below : 0 };
}
} // namespace quell::host
