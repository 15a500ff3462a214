// The meter face the editor asks for reaches the device through the device jobs: the
// newest face always goes out, however the request meets the job that sends faces.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "core/DeviceJobs.h"
#include "core/MeterFaceRequests.h"

namespace
{
// Bounds a hang only; a face that went out arrives in microseconds.
constexpr auto lostAfter = std::chrono::seconds (20);

// The device's side: the faces in the order they were sent. A send can be held until the
// test lets it go, or kept busy for a moment after it has been seen.
class FaceLog
{
public:
    void Send (int face)
    {
        std::unique_lock<std::mutex> guard (lock);
        sent.push_back (face);
        changed.notify_all();
        changed.wait_for (guard, lostAfter, [this] { return ! holding; });
        const auto busyFor = linger;
        guard.unlock();

        for (const auto until = std::chrono::steady_clock::now() + busyFor; std::chrono::steady_clock::now() < until;)
            std::this_thread::yield();
    }

    bool WaitForCount (size_t count)
    {
        std::unique_lock<std::mutex> guard (lock);
        return changed.wait_for (guard, lostAfter, [&] { return sent.size() >= count; });
    }

    void Hold (bool hold)
    {
        const std::lock_guard<std::mutex> guard (lock);
        holding = hold;
        changed.notify_all();
    }

    void LingerFor (std::chrono::microseconds time)
    {
        const std::lock_guard<std::mutex> guard (lock);
        linger = time;
    }

    std::vector<int> Sent()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return sent;
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> sent;
    bool holding = false;
    std::chrono::microseconds linger { 0 };
};

bool WaitUntilIdle (const DeviceJobs& jobs)
{
    const auto until = std::chrono::steady_clock::now() + lostAfter;
    while (! jobs.IsIdle())
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

class MeterFaceRequestsTest : public ::testing::Test
{
protected:
    FaceLog device;
    std::atomic<bool> stopping { false };
    // Declared before the jobs, which run its sends.
    MeterFaceRequests faces { [this] (int face) { device.Send (face); }, [this] { return stopping.load(); } };
    DeviceJobs jobs;
};

TEST_F (MeterFaceRequestsTest, FacesAskedForDuringASendCollapseIntoTheNewestWhichFollows)
{
    device.Hold (true);
    faces.Request (jobs, 1);
    ASSERT_TRUE (device.WaitForCount (1));

    // The job has taken face 1 and is sending it.
    faces.Request (jobs, 2);
    faces.Request (jobs, 3);
    device.Hold (false);
    ASSERT_TRUE (device.WaitForCount (2)) << "face 3 was lost";
    ASSERT_TRUE (WaitUntilIdle (jobs));
    EXPECT_EQ (device.Sent(), (std::vector<int> { 1, 3 }));

    faces.Request (jobs, 4);
    ASSERT_TRUE (device.WaitForCount (3));
    ASSERT_TRUE (WaitUntilIdle (jobs));
    EXPECT_EQ (device.Sent(), (std::vector<int> { 1, 3, 4 }));
}

// Each face is asked for the moment the device has seen the one before, while the job that
// sent it is ending; the send lingers a little longer each round, so the request meets the
// job in every phase of its end.
TEST_F (MeterFaceRequestsTest, AFaceAskedForWhileTheLastSendEndsIsNeverLost)
{
    constexpr int rounds = 3000;
    constexpr int faceCount = 21;

    for (int round = 0; round < rounds; ++round)
    {
        device.LingerFor (std::chrono::microseconds (round % 40));
        faces.Request (jobs, round % faceCount + 1);
        ASSERT_TRUE (device.WaitForCount (static_cast<size_t> (round) + 1))
            << "face " << round % faceCount + 1 << " of round " << round << " was never sent";
    }

    ASSERT_TRUE (WaitUntilIdle (jobs));
    EXPECT_EQ (device.Sent().size(), static_cast<size_t> (rounds)) << "a face was sent twice";
}

TEST_F (MeterFaceRequestsTest, NothingIsSentOnceTheOwnerQuits)
{
    device.Hold (true);
    faces.Request (jobs, 5);
    ASSERT_TRUE (device.WaitForCount (1));
    faces.Request (jobs, 6);
    stopping = true;
    device.Hold (false);
    ASSERT_TRUE (WaitUntilIdle (jobs));

    faces.Request (jobs, 7);
    ASSERT_TRUE (WaitUntilIdle (jobs));
    EXPECT_EQ (device.Sent(), std::vector<int> { 5 });
}
} // namespace
