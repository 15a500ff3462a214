#include "core/KnobSendQueue.h"

#include <utility>

KnobSendQueue::KnobSendQueue (Sender s) : sender (std::move (s)) {}

KnobSendQueue::~KnobSendQueue() { Stop(); }

void KnobSendQueue::Push (std::string request)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (stopped)
            return;
        waiting.push_back (std::move (request));
    }
    Pump();
}

void KnobSendQueue::Pump()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (stopped || waiting.empty())
            return;
    }

    if (! worker.IsRunning())
        worker.Start ([this] { Drain(); });
}

void KnobSendQueue::Clear()
{
    const std::lock_guard<std::mutex> guard (lock);
    waiting.clear();
}

void KnobSendQueue::Stop()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        stopped = true;
        waiting.clear();
    }
    worker.Join();
}

bool KnobSendQueue::IsIdle() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return waiting.empty() && ! worker.IsRunning();
}

void KnobSendQueue::Drain()
{
    for (;;)
    {
        std::string request;
        {
            const std::lock_guard<std::mutex> guard (lock);
            if (stopped || waiting.empty())
                return;
            request = std::move (waiting.front());
            waiting.pop_front();
        }
        sender (request);
    }
}
