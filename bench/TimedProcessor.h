#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <vector>

#include "core/QuellmarindovastrelProcessor.h"

// The processor as a host holds it, with the start and the CPU time of every timer pass the
// framework's timer runs while recording is on. Only the message thread touches the samples.
class TimedProcessor : public QuellmarindovastrelProcessor
{
public:
    void timerCallback() override
    {
        if (! recording.load())
        {
            QuellmarindovastrelProcessor::timerCallback();
            return;
        }

        passStarts.push_back (std::chrono::steady_clock::now());
        const auto before = ThreadCpuNs();
        QuellmarindovastrelProcessor::timerCallback();
        passCpuNs.push_back (ThreadCpuNs() - before);
    }

    static std::int64_t ThreadCpuNs() noexcept
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<std::int64_t> (now.tv_sec) * 1000000000 + now.tv_nsec;
    }

    std::atomic<bool> recording { false };
    // Read once the message loop has stopped.
    std::vector<std::int64_t> passCpuNs;
    std::vector<std::chrono::steady_clock::time_point> passStarts;
};
