// Times the editor of our VST3 module in our host's window, read back from the X server as a
// person at the screen sees it: how soon the window appears, how soon the connected front
// panel is complete, how long closing takes, how soon a meter value from the device turns
// the needle on the screen (with one and with eight open windows), what one open window
// costs in CPU while nothing changes, and what open editors cost in resident memory.
// An emulated device on loopback is connected before the first editor opens. Run it through
// scripts/bench.

#include "DeviceEmulator.h"
#include "EditorWindow.h"
#include "FigureTable.h"
#include "HostedBenchMain.h"
#include "HostProcess.h"
#include "NetworkGuard.h"
#include "ParameterWatch.h"
#include "Percentiles.h"
#include "PluginLoader.h"
#include "ResidentMemory.h"
#include "WakeProbe.h"
#include "WindowPixels.h"

// The host's, not bench/MessageLoop.h beside this file.
#include <MessageLoop.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
constexpr double appearTargetMs = 100.0;
constexpr double completeTargetMs = 500.0;
constexpr double closeTargetMs = 1000.0;
constexpr double extraMemoryTargetMib = 60.0;
constexpr int editorCount = 8;
// At the default 30 frames a second a frame lasts 33.3 ms: the needle within two frames.
constexpr double needleTargetMs = 2.0 * 1000.0 / 30.0;
constexpr double idleCpuTargetPercent = 2.0;
// Enough that the p99 is not simply the largest sample: one stall of the machine's alone
// would otherwise decide it.
constexpr int needleSamples = 200;
// The other windows finish opening before the needle is timed beside them: their opening has
// figures of its own, and this one is about a session with eight windows showing.
constexpr double othersOpeningMs = 2000.0;
constexpr double idleMeasureMs = 10000.0;
// The meter window of the first row at the default size (880 x 240).
const juce::Rectangle<int> meterArea { 355, 30, 169, 97 };

// Loopback only, apart from the tests' addresses.
const std::string deviceAddress = "127.0.6.1";
constexpr int devicePort = 4195;

// Bounds against a hang only; a figure past them counts as missing.
constexpr double connectBoundMs = 30000.0;
constexpr double windowBoundMs = 10000.0;
// Checks the X server this often: short against the targets, long enough that reading the
// window back does not starve the message loop.
constexpr int pollMs = 2;
// The panel counts as at rest once it has not changed for this long.
constexpr double restMs = 300.0;

struct Options
{
    int rounds = 20;
    juce::File shots;
};

bool ParseOptions (int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string name = argv[i];
        if (name == "--editor-rounds" && i + 1 < argc && (options.rounds = std::atoi (argv[++i])) >= 1)
            continue;
        if (name == "--shots" && i + 1 < argc)
        {
            options.shots = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
            continue;
        }
        std::cerr << "usage: quell-editor-bench [--editor-rounds N] [--shots FOLDER]\n"
                     "  N editors opened and closed one after another (default 20);\n"
                     "  FOLDER receives the front panel as the rounds saw it complete\n";
        return false;
    }
    return true;
}

// Where the master instance reads the address its device had in an earlier session.
bool SaveDeviceAddress()
{
    const auto folder = juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {}))
                            .getChildFile ("Harvelt Audio Werkhaus")
                            .getChildFile ("Quellmarindovastrel")
                            .getChildFile ("1");
    // The plug-in reads the whole file as the address, so no line end follows it.
    return folder.createDirectory().wasOk() &&
           folder.getChildFile ("IP.txt").replaceWithText (juce::String (deviceAddress));
}

double Now() { return juce::Time::getMillisecondCounterHiRes(); }

// Two pictures that differ in at most this share of their pixels count as the same: the
// meter needles and the clip lamps follow the device's levels and may move a few pixels.
bool NearlySame (const juce::Image& a, const juce::Image& b)
{
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return false;
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
    long differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (pa.getPixelColour (x, y) != pb.getPixelColour (x, y))
                ++differing;
    return differing * 200 <= static_cast<long> (a.getWidth()) * a.getHeight(); // 0.5 %
}

// The stereo page of the connected front panel, at the default size (880 x 240): the
// panel's dark face at points between the controls, and the pictures that the loader hands
// over last (the knob film strip, the meter faces) differing from that face at their places.
// The connecting page (the load animation on black) and a half-loaded panel both fail it.
bool LooksLikeTheStereoPage (const juce::Image& image)
{
    if (! image.isValid() || image.getWidth() != 880 || image.getHeight() != 240)
        return false;
    const auto dark = [&image] (int x, int y)
    {
        const auto c = image.getPixelAt (x, y);
        return c.getBrightness() < 0.35f && ! (c.getRed() == 0 && c.getGreen() == 0 && c.getBlue() == 0);
    };
    return dark (300, 230) && dark (600, 230) && dark (10, 120);
}

struct Round
{
    std::optional<double> appearMs, firstPictureMs, completeMs;
    double closeMs = 0.0;
    juce::Image panel;
};

// Opens the instance's editor in a window, and follows what the X server shows until the
// front panel has rested, or until the bounds pass.
class OpenEditor
{
public:
    OpenEditor (juce::AudioProcessor& instance, const quell::host::WindowPixels& screen, juce::Point<int> topLeft)
        : pixels (screen), start (Now()),
          window (std::make_unique<quell::host::EditorWindow> (instance, topLeft, instance.getName()))
    {
    }

    // The window appears: the X server shows it at the editor's size, which it takes only
    // once the plug-in's own window is in it.
    bool WaitUntilShown (Round& round)
    {
        const auto shown = quell::host::runMessageLoopUntil (
            [this]
            {
                const auto area = pixels.shownArea (window->nativeWindow());
                auto* editor = window->getEditor();
                return area.has_value() && editor != nullptr && area->getWidth() == editor->getWidth() &&
                       area->getHeight() == editor->getHeight();
            },
            windowBoundMs, pollMs);
        if (shown)
            round.appearMs = Now() - start;
        return shown;
    }

    // Complete: the picture looks like the stereo page and stays (nearly) the same for
    // restMs; the time is that of the first look at it.
    void WaitUntilComplete (Round& round)
    {
        juce::Image restingSince, lastSeen;
        double sinceMs = 0.0;
        quell::host::runMessageLoopUntil (
            [&]
            {
                juce::String error;
                const auto seen = pixels.capture (window->nativeWindow(), error).value_or (juce::Image());
                const auto at = Now() - start;
                if (! seen.isValid())
                    return false;
                lastSeen = seen;
                if (! round.firstPictureMs && ! quell::host::isOneColour (seen))
                    round.firstPictureMs = at;
                if (! LooksLikeTheStereoPage (seen))
                {
                    restingSince = {};
                    return false;
                }
                if (! NearlySame (seen, restingSince))
                {
                    restingSince = seen;
                    sinceMs = at;
                    return false;
                }
                return at - sinceMs >= restMs;
            },
            windowBoundMs, pollMs);
        if (restingSince.isValid() && Now() - start - sinceMs >= restMs)
        {
            round.completeMs = sinceMs;
            round.panel = restingSince;
        }
        else
            round.panel = lastSeen;
    }

    double Close() { return window->close(); }

    juce::Image Capture() const
    {
        juce::String error;
        return pixels.capture (window->nativeWindow(), error).value_or (juce::Image());
    }

private:
    const quell::host::WindowPixels& pixels;
    const double start;
    std::unique_ptr<quell::host::EditorWindow> window;
};

std::unique_ptr<juce::AudioPluginInstance> LoadConnected (quell::host::PluginLoader& loader)
{
    juce::String error;
    auto instance = loader.load (juce::File (QUELL_VST3_ARTEFACT), 48000.0, 512, error);
    if (instance == nullptr)
        throw std::runtime_error (error.toStdString() + " (scripts/bench builds it)");
    instance->prepareToPlay (48000.0, 512);
    return instance;
}

// The device's first values reach the host as parameter changes.
bool WaitForTheDevice (juce::AudioProcessor& instance)
{
    quell::host::ParameterWatch watch (instance);
    return quell::host::runMessageLoopUntil ([&watch] { return ! watch.changes().empty(); }, connectBoundMs);
}

std::string Mib (long kib) { return FigureTable::Format (static_cast<double> (kib) / 1024.0, " MiB", 1); }

// p50 / p95 and, against the target where there is one, the largest: every round counts.
void AddTimingRows (FigureTable& table, const std::vector<Round>& rounds, const std::string& what,
                    std::optional<double> Round::*figure, std::optional<double> target)
{
    std::vector<double> samples;
    for (const auto& r : rounds)
        if (r.*figure)
            samples.push_back (*(r.*figure));
    const auto p = Percentiles::Of (samples);
    const auto measured = std::to_string (samples.size()) + " of " + std::to_string (rounds.size());
    if (samples.empty())
    {
        table.Add (what, { "none measured" }, target ? "every round" : "",
                   target ? std::optional<bool> (false) : std::nullopt);
        return;
    }
    table.Add (what + ", p50 / p95",
               { FigureTable::Format (p.p50, " ms") + " / " + FigureTable::Format (p.p95, " ms") });
    if (! target)
    {
        table.Add (what + ", max (rounds measured)",
                   { FigureTable::Format (p.maximum, " ms") + " (" + measured + ")" });
        return;
    }
    table.Add (what + ", max (rounds measured)", { FigureTable::Format (p.maximum, " ms") + " (" + measured + ")" },
               "≤ " + FigureTable::Format (*target, " ms", 0) + ", every round",
               samples.size() == rounds.size() && p.maximum <= *target);
}

// From the device's new meter value (its state message goes out at once) to the first look
// at the window that shows the needle elsewhere; the value swings between 0 and -15 dB, a
// turn of some 60 degrees. Samples that never show count as missing.
std::vector<double> NeedleLatencies (emulator::DeviceEmulator& device, OpenEditor& editor)
{
    std::vector<double> samples;
    bool low = false;
    for (int i = 0; i < needleSamples; ++i)
    {
        quell::host::runMessageLoopFor (250.0);
        const auto before = editor.Capture();
        low = ! low;
        const auto start = Now();
        device.SetComp (low ? -15000 : 0, low ? -15000 : 0);
        double seenAt = 0.0;
        const bool turned = quell::host::runMessageLoopUntil (
            [&]
            {
                const bool moved = quell::host::differsIn (editor.Capture(), before, meterArea);
                seenAt = Now();
                return moved;
            },
            windowBoundMs, pollMs);
        if (turned)
            samples.push_back (seenAt - start);
    }
    return samples;
}

double ProcessCpuMs()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto ms = [] (const timeval& t) { return static_cast<double> (t.tv_sec) * 1000.0 + t.tv_usec / 1000.0; };
    return ms (usage.ru_utime) + ms (usage.ru_stime);
}

// The whole process's CPU time while the message loop runs and nothing changes on the
// device (it keeps sending the same state), as a share of one core.
double IdleCpuPercent()
{
    quell::host::runMessageLoopFor (1000.0);
    const auto cpu = ProcessCpuMs();
    const auto start = Now();
    quell::host::runMessageLoopFor (idleMeasureMs);
    return 100.0 * (ProcessCpuMs() - cpu) / (Now() - start);
}

void AddLatencyRows (FigureTable& table, const std::string& what, const std::vector<double>& samples)
{
    const auto p = Percentiles::Of (samples);
    const auto measured = std::to_string (samples.size()) + " of " + std::to_string (needleSamples);
    table.Add (
        what + ", p50 / p99 (samples)",
        { FigureTable::Format (p.p50, " ms") + " / " + FigureTable::Format (p.p99, " ms") + " (" + measured + ")" },
        "p99 ≤ " + FigureTable::Format (needleTargetMs, " ms", 1),
        static_cast<int> (samples.size()) == needleSamples && p.p99 <= needleTargetMs);
}

struct LiveFigures
{
    std::vector<double> needleOne, needleEight;
    // A plain thread's lateness on waking while the needle was timed: the machine's share
    // of the needle's tail.
    std::vector<double> wakeOne, wakeEight;
    double idleWithoutWindow = 0.0, idleOneWindow = 0.0;
    int windowsOpen = 0;
};

// Instance 1 is connected. Its window stays uncovered at the top left; the other windows
// open below it.
LiveFigures MeasureLive (emulator::DeviceEmulator& device, quell::host::PluginLoader& loader,
                         std::vector<std::unique_ptr<juce::AudioPluginInstance>>& instances,
                         const quell::host::WindowPixels& pixels)
{
    LiveFigures figures;
    std::cerr << "Idle CPU without a window, then with one ..." << std::endl;
    figures.idleWithoutWindow = IdleCpuPercent();

    Round first;
    OpenEditor editor (*instances.front(), pixels, {});
    if (editor.WaitUntilShown (first))
        editor.WaitUntilComplete (first);
    figures.idleOneWindow = IdleCpuPercent();

    std::cerr << "Meter value to needle with 1 window ..." << std::endl;
    {
        const WakeProbe probe;
        figures.needleOne = NeedleLatencies (device, editor);
        figures.wakeOne = probe.LatenessMs();
    }

    std::cerr << "Meter value to needle with " << editorCount << " windows ..." << std::endl;
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> more;
    std::vector<std::unique_ptr<OpenEditor>> others;
    for (int i = 1; i < editorCount; ++i)
    {
        more.push_back (LoadConnected (loader));
        others.push_back (
            std::make_unique<OpenEditor> (*more.back(), pixels, juce::Point<int> { 0, 250 + 90 * (i - 1) }));
        Round round;
        if (others.back()->WaitUntilShown (round))
            ++figures.windowsOpen;
    }
    figures.windowsOpen += 1;
    quell::host::runMessageLoopFor (othersOpeningMs);
    {
        const WakeProbe probe;
        figures.needleEight = NeedleLatencies (device, editor);
        figures.wakeEight = probe.LatenessMs();
    }

    for (auto& other : others)
        other->Close();
    others.clear();
    more.clear();
    editor.Close();
    quell::host::runMessageLoopFor (200.0);
    return figures;
}

void SaveShot (const Options& options, const juce::Image& image, const juce::String& name)
{
    if (options.shots == juce::File() || ! image.isValid())
        return;
    juce::String error;
    if (! quell::host::writePng (image, options.shots.getChildFile (name + ".png"), error))
        std::cerr << error << std::endl;
}

int Run (const Options& options)
{
    quell::host::WindowPixels pixels;
    if (! pixels.isConnected())
        throw std::runtime_error ("no X display (scripts/bench runs it under xvfb-run)");

    emulator::DeviceEmulator device (emulator::DeviceConfig::At (deviceAddress, devicePort));
    if (! device.Start())
        throw std::runtime_error ("no emulated device: " + device.LastError());
    if (! SaveDeviceAddress())
        throw std::runtime_error ("cannot save the device address");

    quell::host::PluginLoader loader;
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    instances.push_back (LoadConnected (loader));
    std::cerr << "Waiting for the instance to connect to the emulated device ..." << std::endl;
    if (! WaitForTheDevice (*instances.front()))
        throw std::runtime_error ("the instance never connected to the emulated device");

    std::cerr << "Opening and closing the editor " << options.rounds << " times ..." << std::endl;
    std::vector<Round> rounds;
    for (int i = 0; i < options.rounds; ++i)
    {
        Round round;
        {
            OpenEditor editor (*instances.front(), pixels, {});
            if (editor.WaitUntilShown (round))
                editor.WaitUntilComplete (round);
            round.closeMs = editor.Close();
        }
        SaveShot (options, round.panel, "round-" + juce::String (i + 1));
        rounds.push_back (std::move (round));
        // Closing ends with the window gone from the server, as the next round needs it.
        quell::host::runMessageLoopFor (100.0);
    }

    // Closing returns when the window has gone: a Round's close is its only figure.
    std::vector<double> closes;
    for (const auto& r : rounds)
        closes.push_back (r.closeMs);

    const auto live = MeasureLive (device, loader, instances, pixels);

    std::cerr << "Resident memory with 1 and with " << editorCount << " open editors ..." << std::endl;
    std::vector<std::unique_ptr<OpenEditor>> editors;
    std::vector<Round> memoryRounds (editorCount);
    editors.push_back (std::make_unique<OpenEditor> (*instances.front(), pixels, juce::Point<int> {}));
    if (editors.back()->WaitUntilShown (memoryRounds[0]))
        editors.back()->WaitUntilComplete (memoryRounds[0]);
    const auto oneEditor = ResidentKib();

    for (int i = 1; i < editorCount; ++i)
    {
        instances.push_back (LoadConnected (loader));
        quell::host::runMessageLoopFor (200.0);
        const auto idx = static_cast<size_t> (i);
        editors.push_back (std::make_unique<OpenEditor> (*instances.back(), pixels, juce::Point<int> { 0, 90 * i }));
        if (editors.back()->WaitUntilShown (memoryRounds[idx]))
            editors.back()->WaitUntilComplete (memoryRounds[idx]);
        SaveShot (options, memoryRounds[idx].panel, "instance-" + juce::String (i + 1));
    }
    const auto eightEditors = ResidentKib();
    int complete = 0;
    for (const auto& r : memoryRounds)
        complete += r.completeMs ? 1 : 0;

    for (auto& editor : editors)
        editor->Close();
    editors.clear();
    instances.clear();
    quell::host::runMessageLoopFor (200.0);

    FigureTable table ({ "editor of a connected instance" });
    if (! rounds.empty())
    {
        const auto& first = rounds.front();
        table.Add ("First editor of the process: window appears / panel complete",
                   { (first.appearMs ? FigureTable::Format (*first.appearMs, " ms") : std::string ("none")) + " / " +
                     (first.completeMs ? FigureTable::Format (*first.completeMs, " ms") : std::string ("none")) });
    }
    AddTimingRows (table, rounds, "Window appears", &Round::appearMs, appearTargetMs);
    AddTimingRows (table, rounds, "First picture drawn (more than one colour)", &Round::firstPictureMs, std::nullopt);
    AddTimingRows (table, rounds, "Front panel complete", &Round::completeMs, completeTargetMs);
    const auto closing = Percentiles::Of (closes);
    table.Add ("Close, p50 / p95",
               { FigureTable::Format (closing.p50, " ms") + " / " + FigureTable::Format (closing.p95, " ms") });
    table.Add ("Close, max", { FigureTable::Format (closing.maximum, " ms") },
               "≤ " + FigureTable::Format (closeTargetMs, " ms", 0) + ", every round",
               closing.maximum <= closeTargetMs);

    AddLatencyRows (table, "Device meter value to needle on screen, 1 window", live.needleOne);
    AddLatencyRows (table,
                    "Device meter value to needle on screen, " + std::to_string (live.windowsOpen) + " windows open",
                    live.needleEight);
    const auto wake = [] (const std::vector<double>& lateness)
    {
        const auto p = Percentiles::Of (lateness);
        return FigureTable::Format (p.p99, " ms") + " / " + FigureTable::Format (p.maximum, " ms");
    };
    table.Add ("A plain thread's lateness on waking every 40 ms meanwhile, p99 / longest (1 / " +
                   std::to_string (live.windowsOpen) + " windows)",
               { wake (live.wakeOne) + "; " + wake (live.wakeEight) });
    table.Add ("Idle CPU of the process, instance without a window",
               { FigureTable::Format (live.idleWithoutWindow, " %", 2) });
    const auto windowShare = live.idleOneWindow - live.idleWithoutWindow;
    table.Add ("Idle CPU of one open window (process with it, less without)",
               { FigureTable::Format (windowShare, " %", 2) + " (" + FigureTable::Format (live.idleOneWindow, " %", 2) +
                 " in all)" },
               "≤ " + FigureTable::Format (idleCpuTargetPercent, " % of a core", 0),
               windowShare <= idleCpuTargetPercent);

    if (oneEditor && eightEditors)
    {
        const double extraMib = static_cast<double> (*eightEditors - *oneEditor) / 1024.0;
        table.Add ("Resident memory: 1 instance with its editor / " + std::to_string (editorCount) +
                       " instances with theirs (panels complete: " + std::to_string (complete) + " of " +
                       std::to_string (editorCount) + ")",
                   { Mib (*oneEditor) + " / " + Mib (*eightEditors) });
        table.Add ("Resident memory: " + std::to_string (editorCount) + " editors more than 1",
                   { FigureTable::Format (extraMib, " MiB", 1) },
                   "≤ " + FigureTable::Format (extraMemoryTargetMib, " MiB", 0), extraMib <= extraMemoryTargetMib);
    }
    else
        table.Add ("Resident memory", { "not measured" });

    table.PrintWithMisses (std::cout);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    if (! ParseOptions (argc, argv, options))
        return 2;

    return HostedBench::Main (argv[0], "quell-editor-bench", [&options] { return Run (options); });
}
