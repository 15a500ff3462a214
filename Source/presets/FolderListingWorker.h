#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "presets/FolderListing.h"

// Reads folders for the preset page on a thread of its own, one after the other in the
// order asked for, so that a folder of thousands of presets never holds up the message
// thread. The page asks, goes on, and takes the finished listings on a later timer tick.
// The destructor stops a listing under way and joins the thread.
class FolderListingWorker
{
public:
    using Ticket = std::uint64_t;
    using Finished = std::pair<Ticket, std::shared_ptr<const FolderListing>>;

    // onFinished, if given, is called on the worker's thread each time a listing is ready
    // to be taken, so the owner need not wait for its next tick; it must not block.
    explicit FolderListingWorker (std::function<void()> onFinished = {});
    ~FolderListingWorker();

    // Queues a listing of the folder. Never 0.
    Ticket Start (const juce::File& folder);

    // Forgets the listing: it is dropped from the queue, stopped while it runs, and never
    // handed out.
    void Cancel (Ticket ticket);

    // The listings finished since the last call, in the order in which they were asked for.
    std::vector<Finished> TakeFinished();

    // A listing is queued or running.
    bool IsBusy() const;

    // Nothing queued, nothing running and nothing waiting to be taken.
    bool IsIdle() const;

private:
    struct Job
    {
        Ticket ticket = 0;
        juce::File folder;
    };

    void Run();

    mutable std::mutex lock;
    std::condition_variable wake;
    std::deque<Job> queue;
    std::vector<Finished> finished;
    Ticket running = 0;
    Ticket nextTicket = 1;
    bool quit = false;
    bool threadStarted = false;
    std::atomic<bool> cancelRunning { false };
    const std::function<void()> onFinished;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (FolderListingWorker)
};
