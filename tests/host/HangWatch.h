#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace quell::hosttest
{
// A hang on the message thread cannot be bounded from that thread: this ends the
// process with the step's name when the step is not done in time, instead of leaving
// the run to the test runner's time-out with no word of where it stopped.
class HangWatch
{
public:
    HangWatch (std::string stepName, std::chrono::seconds bound)
        : step (std::move (stepName)), watcher ([this, bound] { watch (bound); })
    {
    }

    ~HangWatch()
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            done = true;
        }
        doneChanged.notify_all();
        watcher.join();
    }

    HangWatch (const HangWatch&) = delete;
    HangWatch& operator= (const HangWatch&) = delete;

private:
    void watch (std::chrono::seconds bound)
    {
        std::unique_lock<std::mutex> guard (lock);

        if (! doneChanged.wait_for (guard, bound, [this] { return done; }))
        {
            std::cerr << "hung: " << step << " did not end within " << bound.count() << " s" << std::endl;
            std::abort();
        }
    }

    std::string step;
    std::mutex lock;
    std::condition_variable doneChanged;
    bool done = false;
    std::thread watcher;
};
} // namespace quell::hosttest
