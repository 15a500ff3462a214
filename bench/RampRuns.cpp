#include "RampRuns.h"

#include <optional>
#include <random>
#include <stdexcept>
#include <thread>

#include "DeviceRequests.h"

namespace bench
{
namespace
{
using namespace std::chrono_literals;

constexpr auto rampStep = 5ms;
constexpr int rampSteps = 400; // 2 s
constexpr float rampFrom = 0.1f, rampTo = 0.9f;
constexpr double deviceFrom = -16.0, deviceTo = 16.0; // the same on the -20..20 control
constexpr auto arrivalBound = 2s;
// A random start within this, so the ramps end on every phase of the plug-in's sending
// (a request at most every 100 ms, on passes 40 ms apart).
constexpr int startPhaseUs = 120000;
// Longer than the plug-in's send limit, so nothing of the reset holds back the ramp's first
// request, and the requests after the final one still show up.
constexpr auto quietTime = 300ms;

void SetTimedKnob (Link& link, float value)
{
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    link.Processor().setParameter (timedKnob, value);
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

bool DeviceWasSentTo (const emulator::DeviceEmulator& device, double value)
{
    for (const auto& request : device.Requests())
        if (const auto sent = KnobValueIn (request, timedControl); sent && IsNear (*sent, value))
            return true;
    return false;
}

// Waits until every device was sent the value, at most the bound; false when one was not.
bool WaitUntilSent (const std::vector<Link*>& links, double value, Clock::time_point until)
{
    for (auto* link : links)
        while (! DeviceWasSentTo (link->Device(), value))
        {
            if (Clock::now() > until)
                return false;
            std::this_thread::sleep_for (1ms);
        }
    return true;
}

void ResetTimedKnob (const std::vector<Link*>& links)
{
    for (auto* link : links)
    {
        // A control last turned on the panel follows the panel, not the host.
        auto control = link->Device().GetControl (timedControl);
        control.manualOverwrite = 0;
        link->Device().SetControl (timedControl, control);
    }
    std::this_thread::sleep_for (quietTime);

    for (auto* link : links)
    {
        link->Device().ClearRequests();
        SetTimedKnob (*link, rampFrom);
    }
    if (! WaitUntilSent (links, deviceFrom, Clock::now() + 10s))
        throw std::runtime_error ("the reset before a ramp did not reach the device within 10 s");
    std::this_thread::sleep_for (quietTime);
    for (auto* link : links)
        link->Device().ClearRequests();
}

// The moment of the last host change on each link.
std::vector<Clock::time_point> DriveRamp (const std::vector<Link*>& links)
{
    std::vector<Clock::time_point> lastChange (links.size());
    const auto start = Clock::now();
    for (int step = 1; step <= rampSteps; ++step)
    {
        std::this_thread::sleep_until (start + step * rampStep);
        const auto value = rampFrom + (rampTo - rampFrom) * static_cast<float> (step) / rampSteps;
        for (std::size_t i = 0; i < links.size(); ++i)
        {
            lastChange[i] = Clock::now();
            SetTimedKnob (*links[i], step == rampSteps ? rampTo : value);
        }
    }
    return lastChange;
}

void Analyse (const emulator::DeviceEmulator& device, Clock::time_point rampEnd, RampRun& run)
{
    std::optional<Clock::time_point> previousKnobRequest, finalSince;
    for (const auto& request : device.TimedRequests())
    {
        if (! IsKnobRequest (request.text))
            continue;
        if (previousKnobRequest)
            run.requestGapsMs.push_back (
                std::chrono::duration<double, std::milli> (request.receivedAt - *previousKnobRequest).count());
        previousKnobRequest = request.receivedAt;

        if (const auto value = KnobValueIn (request.text, timedControl))
        {
            if (! IsNear (*value, deviceTo))
                finalSince.reset();
            else if (! finalSince)
                finalSince = request.receivedAt;
        }
    }

    ++run.ramps;
    if (finalSince)
        run.finalArrivalMs.push_back (std::chrono::duration<double, std::milli> (*finalSince - rampEnd).count());
    else
        ++run.unfinished;
}
} // namespace

RampRun MeasureRamps (const std::vector<Link*>& links, int rampsPerLink)
{
    RampRun run;
    std::mt19937 random (20261213);
    std::uniform_int_distribution<int> startPhase (0, startPhaseUs);

    for (int ramp = 0; ramp < rampsPerLink; ++ramp)
    {
        ResetTimedKnob (links);
        std::this_thread::sleep_for (std::chrono::microseconds (startPhase (random)));
        const auto lastChange = DriveRamp (links);
        WaitUntilSent (links, deviceTo, Clock::now() + arrivalBound);
        std::this_thread::sleep_for (quietTime);

        for (std::size_t i = 0; i < links.size(); ++i)
            Analyse (links[i]->Device(), lastChange[i], run);
    }
    return run;
}
} // namespace bench
