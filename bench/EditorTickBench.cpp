// Times the editor's timer tick on the message thread: the processor, its editor and the
// editor's window live in this process, with the framework's own message loop, and an
// emulated device on loopback keeps the meter moving. The ticks are driven by this program
// at the editor's 30 frames a second (each editor's own timer is stopped), one editor after
// the other, so each tick is timed by itself: with 1 and with 8 open editors. Run it through
// scripts/bench.

#include <JuceHeader.h>

#include "FigureTable.h"
#include "NetworkGuard.h"
#include "Percentiles.h"
#include "ScratchFolders.h"
#include "host/XErrorGuard.h"
#include "core/GlobalData.h"
#include "core/QuellmarindovastrelProcessor.h"
#include "editor/EditorPages.h"
#include "editor/QuellmarindovastrelEditor.h"
#include "emulator/DeviceEmulator.h"

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
using Editor = QuellmarindovastrelEditor;

constexpr double tickTargetMs = 2.0;
constexpr int editorCount = 8;
constexpr double frameMs = 1000.0 / 30.0;
// Loopback only, apart from the tests' addresses.
const std::string deviceAddress = "127.0.6.2";
constexpr int devicePort = 4196;

double Now() { return juce::Time::getMillisecondCounterHiRes(); }

// Runs the message loop for ms, or until done holds; false when done never held.
bool Pump (double ms, const std::function<bool()>& done = {})
{
    const auto end = Now() + ms;
    while (Now() < end)
    {
        if (done && done())
            return true;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return done == nullptr;
}

struct OpenEditor
{
    std::unique_ptr<QuellmarindovastrelProcessor> processor;
    std::unique_ptr<Editor> editor;
};

OpenEditor Open (juce::Point<int> topLeft)
{
    OpenEditor open;
    open.processor = std::make_unique<QuellmarindovastrelProcessor>();
    open.processor->prepareToPlay (48000.0, 512);
    open.editor.reset (static_cast<Editor*> (open.processor->createEditor()));
    open.editor->setTopLeftPosition (topLeft);
    open.editor->addToDesktop (0);
    open.editor->setVisible (true);
    return open;
}

// What the search or the mailbox leaves behind once it found the device.
void Connect (QuellmarindovastrelProcessor& processor)
{
    auto& data = processor.GetGlobalData();
    data.SetIP (deviceAddress);
    data.deviceInfoRefreshRequest = true;
    data.SetDeviceConnected();
}

// Wall-clock milliseconds of each tick of the given editors over the given frames; the
// device's meter swings every few frames, so the needle turns.
std::vector<double> TimeTicks (std::vector<OpenEditor>& editors, emulator::DeviceEmulator& device, int frames)
{
    std::vector<double> samples;
    bool low = false;
    for (int frame = 0; frame < frames; ++frame)
    {
        if (frame % 5 == 0)
        {
            low = ! low;
            device.SetComp (low ? -15000 : 0, low ? -12000 : -3000);
        }

        const auto frameStart = Now();
        for (auto& open : editors)
        {
            open.editor->stopTimer();
            const auto start = std::chrono::steady_clock::now();
            open.editor->timerCallback();
            samples.push_back (
                std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
            // A frame-rate change restarts the editor's own timer.
            open.editor->stopTimer();
        }
        Pump (frameMs - (Now() - frameStart));
    }
    return samples;
}

void AddRows (FigureTable& table, const std::string& what, const std::vector<double>& samples)
{
    const auto p = Percentiles::Of (samples);
    table.Add (what + ", p50 / p99 (ticks)",
               { FigureTable::Format (p.p50, " ms", 3) + " / " + FigureTable::Format (p.p99, " ms", 3) + " (" +
                 std::to_string (samples.size()) + ")" },
               "p99 ≤ " + FigureTable::Format (tickTargetMs, " ms", 0), ! samples.empty() && p.p99 <= tickTargetMs);
    table.Add (what + ", max", { FigureTable::Format (p.maximum, " ms", 3) });
}

int Run (int frames)
{
    emulator::DeviceEmulator device (emulator::DeviceConfig::At (deviceAddress, devicePort));
    if (! device.Start())
    {
        std::cerr << "no emulated device: " << device.LastError() << "\n";
        return 1;
    }

    std::vector<OpenEditor> editors;
    editors.push_back (Open ({}));
    auto& first = editors.front();
    auto& data = first.processor->GetGlobalData();
    // The instance's own search finds nothing on loopback; then it is handed the device.
    if (! Pump (30000.0, [&data] { return ! data.deviceSearchPending.load(); }))
        std::cerr << "the first search did not end\n";
    Connect (*first.processor);
    data.ShowStereoPage();
    std::cerr << "Waiting for the front panel of the connected editor ..." << std::endl;
    if (! Pump (30000.0,
                [&first]
                {
                    return ! first.editor->IsLoadingImages() && first.editor->GetPage() == EditorPages::stereo &&
                           first.processor->IsDeviceMessageSeen();
                }))
    {
        std::cerr << "the editor never showed the connected front panel\n";
        return 1;
    }
    Pump (1000.0);

    std::cerr << "Timing " << frames << " frames with 1 editor ..." << std::endl;
    const auto one = TimeTicks (editors, device, frames);

    for (int i = 1; i < editorCount; ++i)
        editors.push_back (Open ({ 0, 250 + 90 * (i - 1) }));
    Pump (30000.0,
          [&editors]
          {
              for (const auto& open : editors)
                  if (open.editor->IsLoadingImages())
                      return false;
              return true;
          });
    Pump (1000.0);
    std::cerr << "Timing " << frames << " frames with " << editorCount << " editors ..." << std::endl;
    const auto eight = TimeTicks (editors, device, frames);

    for (auto& open : editors)
        open.editor.reset();
    editors.clear();
    Pump (200.0);

    FigureTable table ({ "editor tick on the message thread" });
    AddRows (table, "1 editor (connected, needle moving)", one);
    AddRows (table, std::to_string (editorCount) + " editors (1 connected), every editor's tick", eight);
    table.PrintWithMisses (std::cout);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const auto frames = FigureTable::CountOption (argc, argv, "--tick-frames", 300);
    if (! frames)
        return 2;

    // The plug-in searches for its device on every adapter: only ever inside a namespace of our own.
    NetworkGuard::ExitUnlessPrivate (argv[0]);

    // Without a window manager the framework's windows cause X errors that would end the run.
    quell::host::installXErrorHandler();
    const juce::ScopedJuceInitialiser_GUI framework;
    const ScratchFolders scratch;
    return Run (*frames);
}
