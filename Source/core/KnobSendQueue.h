#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

#include "core/KnobRequestBacklog.h"
#include "core/WorkerThread.h"

// Sends knob requests on one worker, oldest first. Each request is a copy taken when it
// is pushed, so the next send step may build the next text while this one is on its way;
// one worker at a time means the device sees them in the order they were built. What
// waits stays short (see KnobRequestBacklog) however long the device keeps a send waiting.
class KnobSendQueue
{
public:
    using Sender = std::function<void (const std::string&)>;

    // A knob request leaves at least `knobGap` after the previous one's send ended, however
    // late the worker got to it or long that send took: the device's limit of one knob
    // request per interval holds where they arrive.
    explicit KnobSendQueue (Sender sender, std::chrono::milliseconds knobGap = std::chrono::milliseconds (0));
    ~KnobSendQueue();

    void Push (std::string request);

    // The pairs behind a knob request: kept with its text, they let a folded request carry
    // each value as it was set rather than as the text rounded it.
    void Push (const KnobRequestBacklog::Pairs& pairs);

    // Starts the worker when requests wait and none runs. A worker that was just ending
    // when a request came leaves it waiting; the owner calls this again on its next pass.
    void Pump();

    // Drops what waits; the request on its way may still arrive. For a lost link: what
    // was built before it must not reach the device after the link is back.
    void Clear();

    // Drops what waits and joins the worker.
    void Stop();

    bool IsIdle() const;

    size_t WaitingCount() const;

private:
    template <typename Request> void Enqueue (Request&& request);

    void Drain();

    Sender sender;
    const std::chrono::milliseconds knobGap;
    mutable std::mutex lock;
    std::condition_variable stopping;
    KnobRequestBacklog waiting;
    std::chrono::steady_clock::time_point lastKnobSend {};
    bool stopped = false;
    WorkerThread worker;

    KnobSendQueue (const KnobSendQueue&) = delete;
    KnobSendQueue& operator= (const KnobSendQueue&) = delete;
};
