#include "core/DeviceJobs.h"

#include <system_error>
#include <utility>

bool DeviceJobs::Post (Kind kind, std::function<void()> job)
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
    waiting.emplace_back (kind, std::move (job));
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
            busy.erase (entry.first);
        waiting.clear();
        wake.notify_all();
    }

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

        guard.unlock();
        next.second();
        guard.lock();

        busy.erase (next.first);
    }
}
