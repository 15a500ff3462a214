// The preset page on a large presets tree: 10,000 presets in 100 folders, and one folder
// that holds 10,000 presets by itself. Times how long the page takes to show a column
// (from the page's construction, or from the click on a folder, to the end of the message
// in which the column appeared) and the longest single message the message thread ran
// meanwhile, which is how long a host's window would stand still.

#include <JuceHeader.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FigureTable.h"
#include "Percentiles.h"
#include "ScratchFolders.h"
#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
#include "editor/FontWarmUp.h"
#include "presets/PresetMain.h"
#include "presets/PresetPath.h"

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int folderCount = 100;
constexpr int presetsPerFolder = 100;
constexpr int flatPresets = 10000;
constexpr double showTargetMs = 200.0;
constexpr double sliceTargetMs = 50.0;
constexpr int boundMs = 30000;

double Ms (Clock::duration duration) { return std::chrono::duration<double, std::milli> (duration).count(); }

// A preset as the processor writes it, about 600 bytes.
std::string PresetText()
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Root>\r\n";
    for (int knob = 0; knob < 20; ++knob)
        text += "  <Knob" + std::to_string (knob) + ">0.5</Knob" + std::to_string (knob) + ">\r\n";
    return text + "</Root>\r\n";
}

juce::String Numbered (const char* stem, int number, const char* suffix)
{
    return juce::String (stem) + juce::String (number).paddedLeft ('0', 5) + suffix;
}

bool MakeTree (const juce::File& root)
{
    const auto text = PresetText();
    const auto write = [&text] (const juce::File& file) { return file.replaceWithData (text.data(), text.size()); };

    for (int folder = 1; folder <= folderCount; ++folder)
    {
        const auto dir = root.getChildFile (Numbered ("Folder ", folder, ""));
        if (dir.createDirectory().failed())
            return false;
        for (int preset = 1; preset <= presetsPerFolder; ++preset)
            if (! write (dir.getChildFile (Numbered ("Preset ", preset, ".fxb"))))
                return false;
    }

    const auto flat = root.getChildFile ("Flat");
    if (flat.createDirectory().failed())
        return false;
    for (int preset = 1; preset <= flatPresets; ++preset)
        if (! write (flat.getChildFile (Numbered ("Preset ", preset, ".fxb"))))
            return false;
    return true;
}

// The message loop, run here so that every message it dispatches is timed.
class TimedLoop
{
public:
    // Runs messages until done() holds; the time at which it first held, or nothing after the bound.
    std::optional<Clock::time_point> RunUntil (const std::function<bool()>& done)
    {
        const auto end = Clock::now() + std::chrono::milliseconds (boundMs);

        while (! done())
        {
            if (Clock::now() > end)
                return std::nullopt;

            const auto start = Clock::now();
            if (juce::dispatchNextMessageOnSystemQueue (true))
                longestMs = std::max (longestMs, Ms (Clock::now() - start));
            else
                std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        return Clock::now();
    }

    // Times a call made on the message thread as one slice, as a host's call would be.
    void Run (const std::function<void()>& call)
    {
        const auto start = Clock::now();
        call();
        longestMs = std::max (longestMs, Ms (Clock::now() - start));
    }

    double TakeLongestMs() { return std::exchange (longestMs, 0.0); }

private:
    double longestMs = 0.0;
};

juce::MouseEvent LeftClickOn (juce::Component& target)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> position (1.0f, 1.0f);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &target,
                             &target, now, position, now, 1, false);
}

struct Samples
{
    std::vector<double> showMs, sliceMs;
};

// The page drawn whole at the editor's size, as a repaint of the window draws it.
double PaintMs (PresetMain& page)
{
    juce::Image image (juce::Image::ARGB, page.getWidth(), page.getHeight(), true);
    juce::Graphics g (image);
    const auto start = Clock::now();
    page.paintEntireComponent (g, false);
    return Ms (Clock::now() - start);
}

int Run (int rounds)
{
    // An instance of the module begins the font warm-up with its first passes, long before
    // a user opens the preset page; here it runs while the presets are made.
    const auto fonts = FontWarmUp::Begin();

    const GlobalSettings settings;
    GlobalData data (settings);
    const auto root = PresetPath::Root (settings);

    std::cout << "Making " << folderCount * presetsPerFolder + flatPresets << " presets ..." << std::endl;
    if (root.createDirectory().failed() || ! MakeTree (root))
    {
        std::cerr << "cannot make the presets tree\n";
        return 1;
    }

    // The editor, which makes the page, is made only once the warm-up has ended, and has
    // made the framework's widgets before it opens its preset page; their one-time set-up
    // in the process (the look-and-feel) is not the page's.
    FontWarmUp::Settle();
    {
        juce::TextEditor editor;
        juce::TextButton button;
        juce::TableListBox table;
        juce::Label label;
        label.setText ("Warm-up", juce::dontSendNotification);
    }

    TimedLoop loop;
    Samples rootColumn, folderColumn, flatColumn;
    std::vector<double> paintMs;

    for (int round = 0; round < rounds; ++round)
    {
        std::unique_ptr<PresetMain> page;
        const auto shows = [&page] (int column, size_t rows)
        {
            return [&page, column, rows]
            {
                auto* component = page->GetColumn (column);
                return component != nullptr && component->isVisible() && component->GetListing().entries.size() == rows;
            };
        };

        loop.TakeLongestMs();
        const auto opened = Clock::now();
        loop.Run (
            [&]
            {
                page = std::make_unique<PresetMain> (&settings, &data);
                page->setBounds (0, 0, 880, 240);
            });
        const auto rootShown = loop.RunUntil (shows (0, folderCount + 1));
        if (! rootShown)
            return std::cerr << "column 0 did not appear\n", 1;
        rootColumn.showMs.push_back (Ms (*rootShown - opened));
        rootColumn.sliceMs.push_back (loop.TakeLongestMs());

        // A folder of 100 presets, then the folder of 10,000, each from a click on its name.
        const auto open = [&] (const juce::String& name, size_t rows, Samples& samples)
        {
            auto& table = page->GetColumn (0)->GetTable();
            const int row = page->GetColumn (0)->GetListing().FindRow (name);
            const auto before = page->GetColumnsBuilt();
            const auto clicked = Clock::now();
            loop.Run (
                [&]
                {
                    table.scrollToEnsureRowIsOnscreen (row);
                    if (auto* label = table.getCellComponent (TableDemoComponent::nameColumnId, row))
                        label->mouseDown (LeftClickOn (*label));
                });
            const auto shown = loop.RunUntil ([&] { return page->GetColumnsBuilt() > before && shows (1, rows)(); });
            if (! shown)
                return false;
            samples.showMs.push_back (Ms (*shown - clicked));
            samples.sliceMs.push_back (loop.TakeLongestMs());
            return true;
        };

        if (! open (Numbered ("Folder ", 1 + round % folderCount, ""), presetsPerFolder, folderColumn) ||
            ! open ("Flat", flatPresets, flatColumn))
            return std::cerr << "a folder did not appear\n", 1;

        if (! loop.RunUntil ([&] { return page->GetPictures().GetBackground().isValid(); }))
            return std::cerr << "the pictures did not arrive\n", 1;
        paintMs.push_back (PaintMs (*page));
        loop.TakeLongestMs();

        loop.Run ([&] { page.reset(); });
    }

    const auto root50 = Percentiles::Of (rootColumn.showMs), folder50 = Percentiles::Of (folderColumn.showMs),
               flat50 = Percentiles::Of (flatColumn.showMs);
    const auto rootSlice = Percentiles::Of (rootColumn.sliceMs), folderSlice = Percentiles::Of (folderColumn.sliceMs),
               flatSlice = Percentiles::Of (flatColumn.sliceMs);
    const auto ms = [] (double value) { return FigureTable::Format (value, " ms"); };

    FigureTable table ({ "page opened (100 folders)", "folder of 100 opened", "folder of 10,000 opened" });
    table.Add ("Time to show the column, p50", { ms (root50.p50), ms (folder50.p50), ms (flat50.p50) });
    const double worstShow = std::max ({ root50.maximum, folder50.maximum, flat50.maximum });
    table.Add ("Time to show the column, worst", { ms (root50.maximum), ms (folder50.maximum), ms (flat50.maximum) },
               "≤ " + ms (showTargetMs), worstShow <= showTargetMs);
    const double worstSlice = std::max ({ rootSlice.maximum, folderSlice.maximum, flatSlice.maximum });
    table.Add ("Longest message-thread slice, p50", { ms (rootSlice.p50), ms (folderSlice.p50), ms (flatSlice.p50) });
    table.Add ("Longest message-thread slice, worst",
               { ms (rootSlice.maximum), ms (folderSlice.maximum), ms (flatSlice.maximum) }, "≤ " + ms (sliceTargetMs),
               worstSlice <= sliceTargetMs);
    const auto paint = Percentiles::Of (paintMs);
    table.Add ("Whole page drawn (880 x 240, two columns), p50 / worst",
               { ms (paint.p50) + " / " + ms (paint.maximum), "", "" });
    table.Add ("Pages opened", { std::to_string (rootColumn.showMs.size()), std::to_string (folderColumn.showMs.size()),
                                 std::to_string (flatColumn.showMs.size()) });

    table.PrintWithMisses (std::cout);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const auto rounds = FigureTable::CountOption (argc, argv, "--page-rounds", 20);
    if (! rounds)
        return 2;

    const juce::ScopedJuceInitialiser_GUI framework;
    const ScratchFolders scratch;
    return Run (*rounds);
}
