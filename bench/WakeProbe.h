#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

// A plain thread that wakes every 40 ms, like the processors' timer, and does nothing else:
// how late it wakes is what the machine's scheduling alone costs a timer pass. Beside the
// figures it tells the machine's share of their tails from the plug-in's.
class WakeProbe
{
public:
    WakeProbe() : thread ([this] { Run(); }) {}

    ~WakeProbe()
    {
        stopRequested = true;
        thread.join();
    }

    // Milliseconds each wake-up came after its due time, so far.
    std::vector<double> LatenessMs() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return lateness;
    }

private:
    void Run()
    {
        using Clock = std::chrono::steady_clock;
        auto due = Clock::now();
        while (! stopRequested.load())
        {
            due += std::chrono::milliseconds (40);
            std::this_thread::sleep_until (due);
            const auto late = std::chrono::duration<double, std::milli> (Clock::now() - due).count();
            const std::lock_guard<std::mutex> guard (lock);
            lateness.push_back (late);
        }
    }

    mutable std::mutex lock;
    std::vector<double> lateness;
    std::atomic<bool> stopRequested { false };
    std::thread thread;

    WakeProbe (const WakeProbe&) = delete;
    WakeProbe& operator= (const WakeProbe&) = delete;
};
