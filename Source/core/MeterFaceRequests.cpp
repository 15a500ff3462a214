#include "core/MeterFaceRequests.h"

#include <utility>

MeterFaceRequests::MeterFaceRequests (Send sendFace, std::function<bool()> stopping)
    : send (std::move (sendFace)), isStopping (std::move (stopping))
{
}

void MeterFaceRequests::Request (DeviceJobs& jobs, int face)
{
    wanted = face;

    // Refused while a job of faces waits or runs: that job, or its next run, sends this face.
    // Its next run is decided in one step with the job's end, so no face falls between.
    jobs.Post (
        DeviceJobs::Kind::meterFace, [this] { SendNewest(); }, [this] { return wanted.load() != 0 && ! isStopping(); });
}

void MeterFaceRequests::SendNewest()
{
    if (const int next = wanted.exchange (0); next != 0 && ! isStopping())
        send (next);
}
