#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// One thread that runs the same body each time it is asked, and sleeps in between. For work
// that comes every timer pass: a thread made for each run costs far more than the run.
// The thread is made with the first request and lives until Stop.
class OnDemandWorker
{
public:
    explicit OnDemandWorker (std::function<void()> body);
    ~OnDemandWorker() { Stop(); }

    // Asks for one run of the body. False while a run is asked for or under way (the owner
    // asks again later), after Stop, or when the thread cannot be made: then no run comes
    // of this request.
    bool Request();

    // True from a request until its run has ended.
    bool IsBusy() const;

    // Drops a run that has not begun, waits for a running one and ends the thread. The owner
    // raises its quit flag first, so a running body ends soon. Any thread but the worker's.
    void Stop();

private:
    void Run();

    const std::function<void()> body;
    mutable std::mutex lock;
    std::condition_variable wake;
    bool requested = false;
    bool running = false;
    bool stopped = false;
    std::thread thread;

    OnDemandWorker (const OnDemandWorker&) = delete;
    OnDemandWorker& operator= (const OnDemandWorker&) = delete;
};
