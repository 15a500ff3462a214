/*
 * Runs a body on one thread started at the first request. Request sets a flag and wakes the
 * thread, which clears it and runs the body outside the lock before waiting again. Stop wakes the
 * thread and joins it.
 */
#include "core/OnDemandWorker.h"

#include <system_error>
#include <utility>

OnDemandWorker::OnDemandWorker (std::function<void()> work) : body (std::move (work)) {}

bool OnDemandWorker::Request()
{
    const std::lock_guard<std::mutex> guard (lock);

    // A request made while one waits or runs is refused rather than queued, so the caller asks
    // again after the body ends.
    if (stopped || requested || running)
        return false;

    if (! thread.joinable())
    {
        try
        {
            thread = std::thread ([this] { Run(); });
        }
        catch (const std::system_error&)
        {
            return false;
        }
    }

    requested = true;
    wake.notify_one();
    return true;
}

bool OnDemandWorker::IsBusy() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return requested || running;
}

void OnDemandWorker::Stop()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        stopped = true;
        requested = false;
        wake.notify_all();
    }

    // The thread is made and joined under no lock of ours that the body could want; a second
    // Stop finds it joined already.
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
}

void OnDemandWorker::Run()
{
    std::unique_lock<std::mutex> guard (lock);

    for (;;)
    {
        wake.wait (guard, [this] { return stopped || requested; });

        // Checked before the request, so a request still pending at Stop never runs.
        if (stopped)
            return;

        requested = false;
        running = true;
        // Unlocked so that Request and IsBusy do not wait on the body; running keeps IsBusy true
        // meanwhile.
        guard.unlock();
        body();
        guard.lock();
        running = false;
    }
}
