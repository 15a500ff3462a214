#pragma once

#include <atomic>
#include <functional>

#include "core/DeviceJobs.h"

// The meter face the editor asked for last, sent to the device by a device job. Faces asked
// for while one is on its way collapse into the newest, which follows it; none is lost.
// Must outlive the jobs it posts.
class MeterFaceRequests
{
public:
    using Send = std::function<void (int face)>;

    // Stopping: true once the owner quits; nothing more is sent then.
    MeterFaceRequests (Send sendFace, std::function<bool()> stopping);

    // Any thread.
    void Request (DeviceJobs& jobs, int face);

private:
    void SendNewest();

    const Send send;
    const std::function<bool()> isStopping;
    // The newest face asked for and not yet sent; 0 when none waits.
    std::atomic<int> wanted { 0 };
};
