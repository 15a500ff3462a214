/*
 * Runs posted jobs in order on one worker thread started by the first Post, with one mutex
 * guarding the queue, the busy kinds and the stop flag. A kind is freed when Stop drops its
 * waiting job, or when the job returns and, unless stopped, again is absent or answers false. A
 * true answer requeues the job behind those posted meanwhile.
 */
#include "core/DeviceJobs.h"

#include <system_error>
#include <utility>

bool DeviceJobs::Post (Kind kind, std::function<void()> job, std::function<bool()> again)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (stopped || busy.count (kind) > 0)
        return false;

    if (! worker.joinable())
    {
        try
        {
            worker = std::thread ([this] { Run(); });
        }
        catch (const std::system_error&)
        {
            return false; // nothing runs, so nothing is marked busy
        }
    }

    busy.insert (kind);
    waiting.push_back ({ kind, std::move (job), std::move (again) });
    wake.notify_one();
    return true;
}

bool DeviceJobs::IsBusy (Kind kind) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return busy.count (kind) > 0;
}

bool DeviceJobs::IsIdle() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return busy.empty();
}

void DeviceJobs::Stop()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        stopped = true;
        for (const auto& entry : waiting)
            busy.erase (entry.kind);
        waiting.clear();
        wake.notify_all();
    }

    // A job that calls Stop on the worker itself must not join its own thread.
    if (worker.joinable() && worker.get_id() != std::this_thread::get_id())
        worker.join();
}

void DeviceJobs::Run()
{
    std::unique_lock<std::mutex> guard (lock);

    for (;;)
    {
        wake.wait (guard, [this] { return stopped || ! waiting.empty(); });

        if (waiting.empty())
            return; // stopped

        auto next = std::move (waiting.front());
        waiting.pop_front();

        // Unlocked while the job runs, so Post and IsBusy still answer meanwhile.
        guard.unlock();
        next.run();
        guard.lock();

        if (! stopped && next.again && next.again())
            waiting.push_back (std::move (next));
        else
            busy.erase (next.kind);
    }
}
