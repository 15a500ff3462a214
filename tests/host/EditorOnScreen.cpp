/*
 * Drives a plug-in editor window on the X server for the host tests and reads back what it shows.
 * Clicks and window searches run xdotool as a child process, and pictures come from the window's
 * pixels through the pixels reader. An EditorOnScreen makes its window only when that reader is
 * connected, so the waits check isOpen first and otherwise give false or an empty result. Every
 * wait pumps the message loop while it polls, so the editor keeps painting and handling input.
 * Shots are saved as PNGs in one folder per test under QUELL_EDITOR_SHOTS_DIR.
 */
#include "EditorOnScreen.h"

#include "HostTestEnvironment.h"
#include "MessageLoop.h"

#include <gtest/gtest.h>

#ifndef QUELL_EDITOR_SHOTS_DIR
#error "QUELL_EDITOR_SHOTS_DIR must name the folder the editor tests save their shots in"
#endif

namespace quell::hosttest
{
namespace
{
// Time between captures while waitForPicture checks its condition.
constexpr int pixelPollMs = 50;
// xdotool answers at once; the bound only keeps a fault from hanging a test.
constexpr int toolBoundMs = 20000;

} // namespace

// Gives xdotool's standard output, or nothing when it cannot start, exits non-zero, or overruns
// the bound on both tries.
std::optional<juce::String> runXdotool (const juce::StringArray& arguments)
{
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);

    // A pointer move with --sync waits until the pointer has arrived, which on a loaded X
    // server has been seen never to end: such a try is ended and made once more.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        juce::ChildProcess xdotool;
        if (! xdotool.start (command))
            return std::nullopt;
        // An overrun run is killed and tried once more; after a second overrun the loop ends and
        // nothing is returned.
        if (! xdotool.waitForProcessToFinish (toolBoundMs))
        {
            xdotool.kill();
            continue;
        }
        // Its few lines wait in the pipe once it has ended.
        if (xdotool.getExitCode() != 0)
            return std::nullopt;
        return xdotool.readAllProcessOutput();
    }
    return std::nullopt;
}

bool clickInWindow (unsigned long window, juce::Point<int> point)
{
    // With --window the point is relative to that window; "click 1" presses the left button once
    // the pointer has arrived.
    return runXdotool ({ "mousemove", "--sync", "--window", juce::String (static_cast<juce::int64> (window)),
                         juce::String (point.x), juce::String (point.y), "click", "1" })
        .has_value();
}

std::optional<unsigned long> findWindowByTitle (const juce::String& title, int boundMs)
{
    // xdotool matches a regular expression: the title's own dots and brackets are escaped.
    juce::String pattern;
    // For example, "a.b (x)" becomes "a\.b \(x\)". The ^ and $ anchors then make only the exact
    // whole name match.
    for (const auto character : title)
        pattern << (juce::String (".^$*+?()[]{}|\\").containsChar (character) ? "\\" : "")
                << juce::String::charToString (character);

    std::optional<unsigned long> found;
    pumpUntil (
        [&]
        {
            // --onlyvisible skips unmapped windows. Several matches come one id per line, and only
            // the first is kept: "123\n456" gives 123.
            const auto output = runXdotool ({ "search", "--onlyvisible", "--name", "^" + pattern + "$" });
            if (output.has_value() && output->trim().isNotEmpty())
                found = static_cast<unsigned long> (
                    output->trim().upToFirstOccurrenceOf ("\n", false, false).getLargeIntValue());
            return found.has_value();
        },
        boundMs);
    return found;
}

EditorOnScreen::EditorOnScreen (juce::AudioProcessor& instance, juce::Point<int> topLeft)
{
    // With no X connection the window stays null, so shownArea gives nothing and close returns 0.
    if (pixels.isConnected())
        window = std::make_unique<quell::host::EditorWindow> (instance, topLeft, instance.getName());
}

std::optional<juce::Rectangle<int>> EditorOnScreen::shownArea() const
{
    return window != nullptr ? pixels.shownArea (window->nativeWindow()) : std::nullopt;
}

bool EditorOnScreen::waitUntilShown (int boundMs)
{
    return isOpen() && pumpUntil ([this] { return shownArea().has_value(); }, boundMs);
}

bool EditorOnScreen::waitUntilEditorSized (int boundMs)
{
    return isOpen() && pumpUntil (
                           [this]
                           {
                               const auto area = shownArea();
                               // This holds only once the window on screen has taken the editor
                               // component's own width and height.
                               return area.has_value() && area->getWidth() == getEditor()->getWidth() &&
                                      area->getHeight() == getEditor()->getHeight();
                           },
                           boundMs);
}

juce::Image EditorOnScreen::capture (juce::String& error) const
{
    if (! isOpen())
    {
        error = "the editor is not open";
        return {};
    }

    return pixels.capture (window->nativeWindow(), error).value_or (juce::Image());
}

std::optional<juce::Image> EditorOnScreen::waitForPicture (const std::function<bool (const juce::Image&)>& condition,
                                                           int boundMs)
{
    juce::Image seen;
    // A failed capture counts as not met. seen keeps the last capture, but it is returned only
    // when the condition held within the bound.
    const auto met = quell::host::runMessageLoopUntil (
        [&]
        {
            juce::String error;
            seen = capture (error);
            return seen.isValid() && condition (seen);
        },
        boundMs, pixelPollMs);

    return met ? std::optional<juce::Image> (seen) : std::nullopt;
}

EditorOnScreen::Picture EditorOnScreen::waitForRestingPicture (int restMs, int boundMs)
{
    Picture picture;
    juce::Image previous;
    // Here restMs is the polling interval, and the picture rests when two captures taken restMs
    // apart have the same pixels. The first capture never rests, since previous is still invalid.
    // If the bound passes first, the last capture comes back with rested false.
    quell::host::runMessageLoopUntil (
        [&]
        {
            juce::String error;
            picture.image = capture (error);
            picture.rested = previous.isValid() && quell::host::samePixels (picture.image, previous);
            previous = picture.image;
            return picture.rested;
        },
        boundMs, restMs);

    return picture;
}

std::optional<juce::Image> EditorOnScreen::waitForFrontPanel (int boundMs)
{
    return waitForPicture (
        [] (const juce::Image& image)
        {
            // This is the same 880x240 size as the address page. At (10,120) the brightness must
            // lie between 0.02 and 0.4, where the address page check wants it above 0.9.
            return image.getBounds() == juce::Rectangle<int> (880, 240) &&
                   image.getPixelAt (440, 60).getBrightness() > 0.6f &&
                   image.getPixelAt (10, 120).getBrightness() < 0.4f &&
                   image.getPixelAt (10, 120).getBrightness() > 0.02f;
        },
        boundMs);
}

// The tests print the value as the close's duration in milliseconds.
double EditorOnScreen::close() { return window != nullptr ? window->close() : 0.0; }

juce::File saveShot (const juce::Image& image, const juce::String& name)
{
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    // Outside a running test, shots go to a folder named "shots".
    const auto folderName = test != nullptr ? juce::String (test->test_suite_name()) + "." + test->name() : "shots";
    // Parameterised names hold '/'.
    const auto file = juce::File (QUELL_EDITOR_SHOTS_DIR)
                          .getChildFile (folderName.replaceCharacter ('/', '_'))
                          .getChildFile (name + ".png");
    juce::String error;

    // A failed write adds a non-fatal failure, but the path is still printed and returned.
    if (! quell::host::writePng (image, file, error))
        ADD_FAILURE() << error;

    std::cout << "[ shot     ] " << file.getFullPathName() << " " << image.getWidth() << "x" << image.getHeight()
              << std::endl;
    return file;
}
} // namespace quell::hosttest
