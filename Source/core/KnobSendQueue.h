#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "core/WorkerThread.h"

// Sends knob requests on one worker, oldest first. Each request is a copy taken when it
// is pushed, so the next send step may build the next text while this one is on its way;
// one worker at a time means the device sees them in the order they were built.
class KnobSendQueue
{
public:
    using Sender = std::function<void (const std::string&)>;

    explicit KnobSendQueue (Sender sender);
    ~KnobSendQueue();

    void Push (std::string request);

    // Starts the worker when requests wait and none runs. A worker that was just ending
    // when a request came leaves it waiting; the owner calls this again on its next pass.
    void Pump();

    // Drops what waits; a request already on its way goes on.
    void Clear();

    // Drops what waits and joins the worker.
    void Stop();

    bool IsIdle() const;

private:
    void Drain();

    Sender sender;
    mutable std::mutex lock;
    std::deque<std::string> waiting;
    bool stopped = false;
    WorkerThread worker;

    KnobSendQueue (const KnobSendQueue&) = delete;
    KnobSendQueue& operator= (const KnobSendQueue&) = delete;
};
