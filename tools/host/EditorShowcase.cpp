/*
 * Shows a plug-in's editor in its own window and, when a shots folder is given, runs a small stage
 * machine driven by repeated step() calls. The stages wait for the connecting page and shoot it,
 * wait for the device's values, wait for the picture to differ from that first shot, then wait for
 * it to rest and shoot again. Each look captures the window's pixels through WindowPixels, spaced
 * by lookMs, or restLookMs while waiting for rest. stageStart, set by moveTo, is the clock every
 * bound is measured on, and close() ends the machine from any stage.
 */
#include "EditorShowcase.h"

#include "MessageLoop.h"

#include <iomanip>

namespace quell::host
{
namespace
{
// The connecting page shows from the end of the skin's loading until the search ends,
// which takes seconds with a device that is slow to answer. Together the bounds stay
// inside a demo's run, so both shots are taken even when a wait runs out.
constexpr double windowBoundMs = 10000.0;
constexpr double connectingBoundMs = 8000.0;
constexpr double changeBoundMs = 3000.0;
constexpr double restBoundMs = 2000.0;

// Two looks this far apart that see the same pixels mean the picture is at rest.
constexpr double restLookMs = 250.0;
// Gap between captures in the other timed stages; waitingForDevice takes no captures at all.
constexpr double lookMs = 100.0;

// Milliseconds from a high-resolution counter; only differences between two readings are used.
double now() { return juce::Time::getMillisecondCounterHiRes(); }
} // namespace

EditorShowcase::EditorShowcase (juce::AudioProcessor& instance, const juce::File& shotsFolder, std::ostream& output)
    : out (output), folder (shotsFolder)
{
    // Without an X display no window is made, so window stays null and stage stays done, and
    // step() and close() then return at once.
    if (! pixels.isConnected())
    {
        out << "Editor not shown: no X display" << std::endl;
        return;
    }

    window = std::make_unique<EditorWindow> (instance, juce::Point<int> (0, 0), instance.getName());

    if (! window->isOpen())
    {
        out << "Editor not shown: the plug-in has none" << std::endl;
        window.reset();
        return;
    }

    // Waits until the X server reports an area for the window; shown is false if windowBoundMs
    // passed first, and the printed area then falls back to the host side's bounds.
    const auto shown =
        runMessageLoopUntil ([this] { return pixels.shownArea (window->nativeWindow()).has_value(); }, windowBoundMs);
    const auto area = pixels.shownArea (window->nativeWindow()).value_or (window->bounds());
    out << "Editor window " << window->nativeWindow() << (shown ? "" : " (not yet on the screen)") << " at "
        << area.getX() << "," << area.getY() << " size " << area.getWidth() << "x" << area.getHeight() << std::endl;

    // Only a non-empty folder starts the stages; otherwise the editor stays open and no shot is
    // ever taken.
    if (folder != juce::File())
        moveTo (Stage::waitingForConnectingPage);
}

EditorShowcase::~EditorShowcase() { close(); }

void EditorShowcase::moveTo (Stage next)
{
    stage = next;
    stageStart = now();
}

void EditorShowcase::step (bool deviceValuesIn)
{
    // Checked before the stage test, so a press is acted on even after both shots are done.
    if (window != nullptr && window->closeWasRequested())
    {
        out << "The editor's close button was pressed" << std::endl;
        close();
    }

    if (window == nullptr || stage == Stage::done)
        return;

    if (stage == Stage::waitingForDevice)
    {
        if (deviceValuesIn)
            moveTo (Stage::waitingForChange);

        return;
    }

    const auto time = now();

    // Throttle: in waitingForRest, a step 180 ms after the last look does nothing, and the next
    // capture waits until 250 ms have passed.
    if (time - lastLook < (stage == Stage::waitingForRest ? restLookMs : lookMs))
        return;

    lastLook = time;
    juce::String error;
    const auto image = pixels.capture (window->nativeWindow(), error);

    // A failed capture leaves the stage as it is; the bound still counts from stageStart, so the
    // next successful look can hit it.
    if (! image.has_value())
        return;

    const auto waited = time - stageStart;

    switch (stage)
    {
        case Stage::waitingForConnectingPage:
            // Past connectingBoundMs the shot is still taken and kept as the reference whatever it
            // shows; shoot's line then names the page it is not.
            if (shows (EditorPage::connecting, *image) || waited > connectingBoundMs)
            {
                shoot (*image, "editor-connecting", EditorPage::connecting, "");
                connecting = *image;
                moveTo (Stage::waitingForDevice);
            }
            break;

        case Stage::waitingForChange:
            // Any pixel difference from the first shot counts; the changed image becomes the base
            // for the rest test.
            if (! samePixels (*image, connecting))
            {
                previous = *image;
                moveTo (Stage::waitingForRest);
            }
            else if (waited > changeBoundMs)
            {
                shoot (*image, "editor-connected", EditorPage::stereo, " (the picture did not change)");
                moveTo (Stage::done);
            }
            break;

        case Stage::waitingForRest:
            // Two successive looks at least restLookMs apart with equal pixels end the wait; after
            // 2000 ms in this stage the latest image is shot anyway, with a note.
            if (samePixels (*image, previous) || waited > restBoundMs)
            {
                shoot (*image, "editor-connected", EditorPage::stereo,
                       samePixels (*image, previous) ? "" : " (the picture kept changing)");
                moveTo (Stage::done);
            }
            // Updating previous on every look means rest is judged between neighbouring looks, not
            // against the first changed picture.
            previous = *image;
            break;

        case Stage::waitingForDevice:
        case Stage::done:
            break;
    }
}

void EditorShowcase::shoot (const juce::Image& image, const juce::String& name, EditorPage page,
                            const juce::String& note)
{
    const auto file = folder.getChildFile (name + ".png");
    const auto difference = differenceFrom (page, image);
    // An empty difference means the image matches the page, so the line just names it; otherwise
    // it says which page it is not and how it differs.
    const auto shown = difference.isEmpty() ? juce::String (", ") + nameOf (page)
                                            : juce::String (" (not ") + nameOf (page) + ": " + difference + ")";
    juce::String error;

    if (writePng (image, file, error))
        out << "Editor shot: " << file.getFullPathName() << " " << image.getWidth() << "x" << image.getHeight() << shown
            << note << std::endl;
    else
        out << "Editor shot " << name << " not saved: " << error << std::endl;
}

void EditorShowcase::close()
{
    if (window == nullptr)
        return;

    // Without a folder the stage never leaves done, so this line appears only when shots were
    // wanted and not all were taken.
    if (stage != Stage::done)
        out << "The run ended before the editor's shots were complete" << std::endl;

    const auto ms = window->close();
    window.reset();
    // With window null and stage done, later step() and close() calls return at once.
    stage = Stage::done;
    out << "Editor closed in " << std::fixed << std::setprecision (2) << ms << " ms" << std::defaultfloat << std::endl;
}
} // namespace quell::host
