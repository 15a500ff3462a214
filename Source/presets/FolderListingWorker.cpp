/*
 * Runs folder listings on one background thread, fed by a queue, with all shared state under one
 * mutex. Start hands out a ticket and queues a job. Run pops jobs in order, reads each with the
 * lock released, and moves the result into finished, which the owner drains with TakeFinished.
 * Cancel removes a ticket from the queue or from finished, or raises cancelRunning for the job
 * under way. If the thread cannot be created, Start reads on the caller's thread instead.
 */
#include "presets/FolderListingWorker.h"

#include <algorithm>
#include <system_error>
#include <utility>

FolderListingWorker::FolderListingWorker (std::function<void()> whenFinished) : onFinished (std::move (whenFinished))
{
    try
    {
        // thread is the last member, so all the state that Run locks and reads is already built
        // when it starts.
        thread = std::thread ([this] { Run(); });
        threadStarted = true;
    }
    catch (const std::system_error&)
    {
        // Without a thread, Start lists at once: slower for a huge folder, but never lost.
    }
}

FolderListingWorker::~FolderListingWorker()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        // quit ends Run's wait loop; cancelRunning makes a read under way stop at its next entry,
        // so join need not wait for a whole large folder.
        quit = true;
        cancelRunning = true;
    }

    wake.notify_all();

    if (thread.joinable())
        thread.join();
}

FolderListingWorker::Ticket FolderListingWorker::Start (const juce::File& folder)
{
    Ticket ticket = 0;
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Tickets start at 1 and only increase, which leaves 0 free to mean "nothing running".
        ticket = nextTicket++;

        if (threadStarted)
            queue.push_back ({ ticket, folder });
    }

    if (! threadStarted)
    {
        // Synchronous path: the result goes to finished under the same ticket, as on the thread,
        // but onFinished is not called.
        const std::atomic<bool> notCancelled { false };
        auto listing = std::make_shared<const FolderListing> (FolderListing::Read (folder, notCancelled));
        const std::lock_guard<std::mutex> guard (lock);
        finished.emplace_back (ticket, std::move (listing));
        return ticket;
    }

    wake.notify_one();
    return ticket;
}

void FolderListingWorker::Cancel (Ticket ticket)
{
    const std::lock_guard<std::mutex> guard (lock);

    queue.erase (
        std::remove_if (queue.begin(), queue.end(), [ticket] (const Job& job) { return job.ticket == ticket; }),
        queue.end());
    finished.erase (std::remove_if (finished.begin(), finished.end(),
                                    [ticket] (const Finished& done) { return done.first == ticket; }),
                    finished.end());

    // A running job cannot be removed; the flag stops its read, and Run then drops the result.
    if (running == ticket)
        cancelRunning = true;
}

std::vector<FolderListingWorker::Finished> FolderListingWorker::TakeFinished()
{
    const std::lock_guard<std::mutex> guard (lock);
    // Leaves finished empty, so each listing is taken exactly once.
    return std::exchange (finished, {});
}

bool FolderListingWorker::IsBusy() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return ! queue.empty() || running != 0;
}

bool FolderListingWorker::IsIdle() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return queue.empty() && running == 0 && finished.empty();
}

void FolderListingWorker::Run()
{
    std::unique_lock<std::mutex> guard (lock);

    for (;;)
    {
        // The predicate covers spurious wakeups. quit is tested before the queue, so jobs still
        // queued at destruction are abandoned.
        wake.wait (guard, [this] { return quit || ! queue.empty(); });

        if (quit)
            return;

        const auto job = queue.front();
        queue.pop_front();
        running = job.ticket;
        // Reset for each job, so a cancel aimed at an earlier job does not stop this one.
        cancelRunning = false;

        // Unlocked while reading, so Start, Cancel and TakeFinished never wait for a slow folder.
        guard.unlock();
        auto listing = std::make_shared<const FolderListing> (FolderListing::Read (job.folder, cancelRunning));
        guard.lock();

        // Read after relocking: a Cancel or the destructor that raised the flag during the read
        // makes Run discard this result.
        const bool handedOut = ! cancelRunning.load();

        if (handedOut)
            finished.emplace_back (job.ticket, std::move (listing));

        running = 0;

        // Called without the lock, so the callback may itself call TakeFinished or IsIdle without
        // deadlocking.
        if (handedOut && onFinished)
        {
            guard.unlock();
            onFinished();
            guard.lock();
        }
    }
}
