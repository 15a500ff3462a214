#include "core/KnobSendQueue.h"

#include <utility>

KnobSendQueue::KnobSendQueue (Sender s, std::chrono::milliseconds gap) : sender (std::move (s)), knobGap (gap) {}

KnobSendQueue::~KnobSendQueue() { Stop(); }

void KnobSendQueue::Push (std::string request) { Enqueue (std::move (request)); }

void KnobSendQueue::Push (const KnobRequestBacklog::Pairs& pairs) { Enqueue (pairs); }

template <typename Request> void KnobSendQueue::Enqueue (Request&& request)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (stopped)
            return;
        waiting.Add (std::forward<Request> (request));
    }
    Pump();
}

void KnobSendQueue::Pump()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (stopped || waiting.Size() == 0)
            return;
    }

    if (! worker.IsRunning())
        worker.Start ([this] { Drain(); });
}

void KnobSendQueue::Clear()
{
    const std::lock_guard<std::mutex> guard (lock);
    waiting.Clear();
}

void KnobSendQueue::Stop()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        stopped = true;
        waiting.Clear();
        stopping.notify_all();
    }
    worker.Join();
}

bool KnobSendQueue::IsIdle() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return waiting.Size() == 0 && ! worker.IsRunning();
}

size_t KnobSendQueue::WaitingCount() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return waiting.Size();
}

void KnobSendQueue::Drain()
{
    for (;;)
    {
        std::string request;
        bool knobRequest = false;
        {
            std::unique_lock<std::mutex> guard (lock);
            if (stopped)
                return;

            // What comes meanwhile folds into the waiting request, so the newest values
            // leave when the gap is over.
            knobRequest = waiting.OldestIsKnobRequest();
            if (knobRequest && std::chrono::steady_clock::now() < lastKnobSend + knobGap)
            {
                stopping.wait_until (guard, lastKnobSend + knobGap, [this] { return stopped; });
                continue;
            }

            auto oldest = waiting.TakeOldest();
            if (! oldest)
                return;
            request = std::move (*oldest);
        }
        sender (request);

        // Counted from the end of the send, when the device has the request: counted from
        // its start, a send held up on its way (a busy network, a stalled thread) arrived
        // closer than the gap to the next one.
        if (knobRequest)
        {
            const std::lock_guard<std::mutex> guard (lock);
            lastKnobSend = std::chrono::steady_clock::now();
        }
    }
}
