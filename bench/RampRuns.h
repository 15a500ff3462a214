#pragma once

#include <vector>

#include "LatencyRuns.h"

namespace bench
{
// A continuous automation ramp on the timed knob: a host change every 5 ms for 2 s, the
// value rising from 0.1 to 0.9 (-16 to +16 dB at the device), on every link at once.
struct RampRun
{
    int ramps = 0; // ramps timed, over all links
    // Ramps whose final value had not reached the device 2 s after the ramp's end.
    int unfinished = 0;
    // Per finished ramp: from the last host change to the moment the device took the final
    // value for good (by the receive stamps of its requests).
    std::vector<double> finalArrivalMs;
    // Between consecutive knob requests at a device, during and after the ramps.
    std::vector<double> requestGapsMs;
};

// Each ramp starts from a reset to 0.1 that has reached the device and a quiet moment.
RampRun MeasureRamps (const std::vector<Link*>& links, int rampsPerLink);
} // namespace bench
