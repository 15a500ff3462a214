#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TimedProcessor.h"
#include "emulator/DeviceEmulator.h"

namespace bench
{
using Clock = std::chrono::steady_clock;

// The knob whose changes are timed both ways (Output L, device control 3 of -20..20).
constexpr int timedKnob = 3;
constexpr int timedControl = 3;

// Notes when the host first hears an awaited value of one parameter. The framework calls
// it on the message thread; the driver arms and reads it from its own.
class ParameterProbe : public juce::AudioProcessorListener
{
public:
    explicit ParameterProbe (int parameterIndex) : index (parameterIndex) {}

    void Await (float value);
    std::optional<Clock::time_point> HeardAt() const;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float value) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

private:
    const int index;
    std::atomic<float> awaited { -1.0f };
    std::atomic<bool> heard { false };
    std::atomic<Clock::rep> heardAt { 0 };
};

// Starts emulated device number `number` on 127.0.5.<number + 1>, its state port 4150 + number,
// sending a state message every 20 ms.
std::unique_ptr<emulator::DeviceEmulator> StartDevice (int number);

// A processor linked to its emulated device the way a finished search leaves it, and prepared
// for playing as a host prepares it. Made and destroyed on the message thread.
class Link
{
public:
    explicit Link (std::unique_ptr<emulator::DeviceEmulator> startedDevice);
    ~Link();

    // Connected, the device's table loaded into the knobs and the switches every load
    // sends back delivered.
    bool IsSettled() const;

    emulator::DeviceEmulator& Device() { return *device; }
    TimedProcessor& Processor() { return *processor; }
    ParameterProbe& Probe() { return probe; }

private:
    std::unique_ptr<emulator::DeviceEmulator> device;
    ParameterProbe probe { timedKnob };
    std::unique_ptr<TimedProcessor> processor;

    JUCE_DECLARE_NON_COPYABLE (Link)
};

struct LatencyRun
{
    std::vector<double> samplesMs;
    int lost = 0; // changes that had not arrived after 10 s
};

// Host parameter changes of the timed knob until its "/knob?" request reaches the device.
// Every link has one change under way at a time; the next follows more than 100 ms after
// the last arrival, so the plug-in's send limit never holds one back, plus a random part
// of a timer period, so the changes fall on every phase of the 40 ms timer.
LatencyRun MeasureHostToDevice (const std::vector<Link*>& links, int changesPerLink);

// Controls turned on the device's panel (with the manual-overwrite mark) until the host
// hears the new value of the knob.
LatencyRun MeasurePanelToHost (const std::vector<Link*>& links, int changesPerLink);

// Waits (at most the bound) until every link is settled, then for a quiet moment, and
// clears the devices' request logs (so a link counts as settled only once).
bool WaitUntilSettled (const std::vector<Link*>& links, std::chrono::seconds bound);
} // namespace bench
