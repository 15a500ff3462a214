#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "core/OnDemandWorker.h"

namespace
{
using namespace std::chrono_literals;

// A body that reports when it has begun and ends only when the test lets it.
class HeldBody
{
public:
    void operator()()
    {
        std::unique_lock<std::mutex> guard (lock);
        ++begun;
        changed.notify_all();
        changed.wait (guard, [this] { return released > finished; });
        ++finished;
        changed.notify_all();
    }

    // Generous bound: only a fault makes these wait long.
    bool WaitBegun (int runs)
    {
        std::unique_lock<std::mutex> guard (lock);
        return changed.wait_for (guard, 10s, [&] { return begun >= runs; });
    }

    bool WaitFinished (int runs)
    {
        std::unique_lock<std::mutex> guard (lock);
        return changed.wait_for (guard, 10s, [&] { return finished >= runs; });
    }

    void Release()
    {
        const std::lock_guard<std::mutex> guard (lock);
        ++released;
        changed.notify_all();
    }

    int Begun()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return begun;
    }

    int Finished()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return finished;
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    int begun = 0, finished = 0, released = 0;
};
// The run's last step is behind it only once the worker is idle again; bounded generously.
bool WaitIdle (const OnDemandWorker& worker)
{
    for (int i = 0; worker.IsBusy() && i < 10000; ++i)
        std::this_thread::sleep_for (1ms);
    return ! worker.IsBusy();
}
} // namespace

TEST (OnDemandWorker, EveryRequestRunsTheBodyOnceAndAllRunsShareOneThread)
{
    std::mutex lock;
    std::condition_variable ran;
    std::set<std::thread::id> threads;
    int runs = 0;

    OnDemandWorker worker (
        [&]
        {
            const std::lock_guard<std::mutex> guard (lock);
            threads.insert (std::this_thread::get_id());
            ++runs;
            ran.notify_all();
        });

    for (int i = 1; i <= 20; ++i)
    {
        ASSERT_TRUE (WaitIdle (worker));
        ASSERT_TRUE (worker.Request());
        std::unique_lock<std::mutex> guard (lock);
        ASSERT_TRUE (ran.wait_for (guard, 10s, [&] { return runs >= i; }));
    }

    worker.Stop();
    EXPECT_EQ (runs, 20);
    EXPECT_EQ (threads.size(), 1u);
    EXPECT_EQ (threads.count (std::this_thread::get_id()), 0u);
}

// One run at a time: asked while a run is under way, the worker refuses, and the owner
// asks again later.
TEST (OnDemandWorker, ARequestWhileARunIsUnderWayIsRefused)
{
    HeldBody body;
    OnDemandWorker worker ([&body] { body(); });

    ASSERT_TRUE (worker.Request());
    ASSERT_TRUE (body.WaitBegun (1));
    EXPECT_TRUE (worker.IsBusy());
    EXPECT_FALSE (worker.Request());

    body.Release();
    ASSERT_TRUE (body.WaitFinished (1));
    ASSERT_TRUE (WaitIdle (worker));
    ASSERT_TRUE (worker.Request());
    ASSERT_TRUE (body.WaitBegun (2));
    body.Release();

    worker.Stop();
    EXPECT_EQ (body.Begun(), 2);
}

// The owner's destructor stops the worker while a run may be under way: Stop waits for it.
TEST (OnDemandWorker, StopWaitsForTheRunningBody)
{
    HeldBody body;
    OnDemandWorker worker ([&body] { body(); });

    ASSERT_TRUE (worker.Request());
    ASSERT_TRUE (body.WaitBegun (1));

    std::atomic<bool> stopped { false };
    std::thread stopper (
        [&]
        {
            worker.Stop();
            stopped = true;
        });

    // Stop cannot return while the body is held; once released, it does.
    EXPECT_FALSE (stopped.load());
    body.Release();
    stopper.join();

    EXPECT_TRUE (stopped.load());
    EXPECT_EQ (body.Finished(), 1);
    EXPECT_FALSE (worker.Request());
}

TEST (OnDemandWorker, StoppedWithoutEverBeingAskedItEndsAtOnce)
{
    OnDemandWorker worker ([] { FAIL() << "nothing was asked for"; });
    worker.Stop();
    EXPECT_FALSE (worker.Request());
}
