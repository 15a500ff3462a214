/*
 * Measures how long knob changes take between a hosted processor and an emulated device, in both
 * directions, over several links at once. Each Link pairs a started DeviceEmulator with a
 * processor that is told it is connected to that device, and with a ParameterProbe listening to
 * the processor's parameters. ChangeDriver makes one change at a time on each link after a random
 * pause. It polls for the change's arrival every millisecond and records the delay, or a loss
 * after 10 s. Call WaitUntilSettled before measuring, so that the connection's own requests are
 * cleared first.
 */
#include "LatencyRuns.h"

#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>
#include <thread>

#include "DeviceRequests.h"
#include "core/GlobalData.h"

namespace bench
{
namespace
{
using namespace std::chrono_literals;

// A change that has not arrived within this bound counts as lost.
constexpr auto changeBound = 10s;
constexpr auto pollInterval = 1ms;
constexpr int firstStatePort = 4150;
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// True once the device has recorded any knob request; Link::IsSettled relies on it.
bool HasKnobRequest (const emulator::DeviceEmulator& device)
{
    for (const auto& request : device.Requests())
        if (IsKnobRequest (request))
            return true;
    return false;
}

// One change under way per link at a time; all links run side by side.
class ChangeDriver
{
public:
    // Makes change number `change` on a link and answers the moment it was made.
    using Start = std::function<Clock::time_point (std::size_t link, int change)>;
    using Arrival = std::function<std::optional<Clock::time_point> (std::size_t link)>;

    // The generator is seeded with a constant, so the sequence of drawn pauses is the same on
    // every run.
    ChangeDriver (std::size_t linkCount, int changesPerLink, Clock::duration pauseAfterArrival)
        : links (linkCount), fixedPause (pauseAfterArrival), random (20261212)
    {
        for (auto& link : links)
            link.remaining = changesPerLink;
    }

    LatencyRun Run (const Start& start, const Arrival& arrival)
    {
        LatencyRun run;
        for (auto& link : links)
            link.nextAt = Clock::now() + Pause();

        // Every pollInterval, each link is checked in turn. The loop ends after a pass in which no
        // link is waiting and none has changes left.
        for (bool busy = true; busy; std::this_thread::sleep_for (pollInterval))
        {
            busy = false;
            for (std::size_t i = 0; i < links.size(); ++i)
            {
                auto& link = links[i];
                const auto now = Clock::now();

                if (link.waiting)
                {
                    busy = true;
                    if (const auto arrived = arrival (i))
                    {
                        run.samplesMs.push_back (
                            std::chrono::duration<double, std::milli> (*arrived - link.changedAt).count());
                        link.waiting = false;
                        // The next change is scheduled from the moment of arrival, so the pause
                        // always follows the measured moment.
                        link.nextAt = *arrived + Pause();
                    }
                    else if (now - link.changedAt > changeBound)
                    {
                        // A lost change yields no sample, and the link goes on to its next change
                        // after a pause.
                        ++run.lost;
                        link.waiting = false;
                        link.nextAt = now + Pause();
                    }
                }
                else if (link.remaining > 0)
                {
                    busy = true;
                    if (now >= link.nextAt)
                    {
                        --link.remaining;
                        // sent numbers each link's changes 0, 1, 2 and so on, so every link walks
                        // the same sequence of values.
                        link.changedAt = start (i, link.sent++);
                        link.waiting = true;
                    }
                }
            }
        }
        return run;
    }

private:
    // The fixed pause plus 0 to 40 ms drawn uniformly; with a fixed pause of 100 ms each pause
    // falls between 100 and 140 ms.
    Clock::duration Pause()
    {
        std::uniform_int_distribution<int> timerPhaseUs (0, 40000);
        return fixedPause + std::chrono::microseconds (timerPhaseUs (random));
    }

    struct LinkState
    {
        int remaining = 0;
        int sent = 0;
        bool waiting = false;
        Clock::time_point changedAt, nextAt;
    };

    std::vector<LinkState> links;
    const Clock::duration fixedPause;
    std::mt19937 random;
};

// Device values of 2 apart on the -20..20 control: 0.05 apart on the knob, exact at the
// knob's 0.01 step. Consecutive changes always differ.
int DeviceValueOfChange (int change) { return -20 + 2 * ((change * 7 + 3) % 21); }
// Maps -20..20 to 0..1. Change 0 gives (0*7+3)%21 = 3, device value -14, knob 0.15. Change 1 gives
// 10, device value 0, knob 0.5.
float KnobValueOf (int deviceValue) { return static_cast<float> (deviceValue + 20) / 40.0f; }
} // namespace

//==============================================================================
void ParameterProbe::Await (float value)
{
    // The value first: a notification that finds `heard` lowered must also find the new value,
    // or the old one, which the host hears on every pass, would count.
    awaited = value;
    heard = false;
}

// audioProcessorParameterChanged stores heardAt before it raises heard, so a raised heard always
// comes with its time.
std::optional<Clock::time_point> ParameterProbe::HeardAt() const
{
    if (! heard.load())
        return std::nullopt;
    return Clock::time_point (Clock::duration (heardAt.load()));
}

void ParameterProbe::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float value)
{
    // Ignores other parameters, any notification after the first match, and values more than 0.004
    // from the awaited one. Two consecutive awaited values are at least 0.05 apart.
    if (parameterIndex != index || heard.load() || std::abs (value - awaited.load()) > 0.004f)
        return;
    heardAt = Clock::now().time_since_epoch().count();
    heard = true;
}

//==============================================================================
std::unique_ptr<emulator::DeviceEmulator> StartDevice (int number)
{
    auto config = emulator::DeviceConfig::At ("127.0.5." + std::to_string (number + 1), firstStatePort + number,
                                              "QB" + juce::String (number).paddedLeft ('0', 8).toStdString());
    config.mac = "02:00:00:00:05:" + juce::String::toHexString (number + 1).paddedLeft ('0', 2).toStdString();

    auto device = std::make_unique<emulator::DeviceEmulator> (config);
    if (! device->Start())
        throw std::runtime_error ("cannot start the emulated device on " + config.address + ": " + device->LastError());
    return device;
}

Link::Link (std::unique_ptr<emulator::DeviceEmulator> startedDevice) : device (std::move (startedDevice))
{
    processor = std::make_unique<TimedProcessor>();
    processor->addListener (&probe);
    // Hosts prepare an instance before they play it; only then does it notify them.
    processor->prepareToPlay (sampleRate, blockSize);

    // What the search or the instance mailbox leaves behind once it found the device.
    auto& data = processor->GetGlobalData();
    data.SetIP (device->Config().address);
    data.deviceInfoRefreshRequest = true;
    data.SetDeviceConnected();
}

// Removes the probe before the processor is destroyed, and destroys the processor before the
// device it was connected to.
Link::~Link()
{
    processor->removeListener (&probe);
    processor.reset();
    device.reset();
}

// Settled once the processor has seen a message from the device, reports its knob requests as
// sent, and the device has recorded at least one of them.
bool Link::IsSettled() const
{
    return processor->IsDeviceMessageSeen() && processor->AreKnobRequestsSent() && HasKnobRequest (*device);
}

//==============================================================================
LatencyRun MeasureHostToDevice (const std::vector<Link*>& links, int changesPerLink)
{
    // Only requests whose path starts with this prefix count as arrivals, so requests for other
    // controls are ignored.
    const auto prefix = "/knob?" + std::to_string (timedControl) + "/";
    ChangeDriver driver (links.size(), changesPerLink, 100ms);

    return driver.Run (
        [&] (std::size_t i, int change)
        {
            // Clears the device's record before each change, so an earlier request for this
            // control cannot pass for this change's arrival.
            links[i]->Device().ClearRequests();
            const auto changedAt = Clock::now();
            JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
            links[i]->Processor().setParameter (timedKnob, KnobValueOf (DeviceValueOfChange (change)));
            JUCE_END_IGNORE_WARNINGS_GCC_LIKE
            return changedAt;
        },
        [&] (std::size_t i) -> std::optional<Clock::time_point>
        {
            // The arrival time is when the device received the request, not when this poll found
            // it.
            for (const auto& request : links[i]->Device().TimedRequests())
                if (PathOf (request.text).rfind (prefix, 0) == 0)
                    return request.receivedAt;
            return std::nullopt;
        });
}

LatencyRun MeasurePanelToHost (const std::vector<Link*>& links, int changesPerLink)
{
    ChangeDriver driver (links.size(), changesPerLink, 10ms);

    return driver.Run (
        [&] (std::size_t i, int change)
        {
            const auto value = DeviceValueOfChange (change);
            // Await comes before the panel turns, so a notification that arrives at once is still
            // matched.
            links[i]->Probe().Await (KnobValueOf (value));
            const auto changedAt = Clock::now();
            links[i]->Device().TurnOnPanel (timedControl, value);
            return changedAt;
        },
        [&] (std::size_t i) { return links[i]->Probe().HeardAt(); });
}

// Waits for the links one after another under one shared deadline, polling every 10 ms, and
// returns false as soon as the deadline passes.
bool WaitUntilSettled (const std::vector<Link*>& links, std::chrono::seconds bound)
{
    const auto end = Clock::now() + bound;
    for (const auto* link : links)
        while (! link->IsSettled())
        {
            if (Clock::now() > end)
                return false;
            std::this_thread::sleep_for (10ms);
        }

    // Then waits 300 ms and clears every device's requests, so the first measurement starts from
    // an empty record.
    std::this_thread::sleep_for (300ms);
    for (auto* link : links)
        link->Device().ClearRequests();
    return true;
}
} // namespace bench
