#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

// Device requests that would hold up the message thread (device information, port reads,
// balance reads, the full synchronisation) run here instead, one after another on one
// worker; a timer pass posts them and a later pass sees their effects. One job of a kind
// at a time: a pass that finds its kind still busy posts nothing and tries again later.
class DeviceJobs
{
public:
    enum class Kind
    {
        deviceInfo,
        portRead,
        balanceRead,
        fullSync,
        meterFace,
        deviceMac
    };

    DeviceJobs() = default;
    ~DeviceJobs() { Stop(); }

    // False when a job of this kind waits or runs, or after Stop. Again, when given, is
    // asked each time the job has returned, in one step with freeing its kind: while it
    // says true the job runs once more, so whatever a refused Post left for it is done.
    // It runs under the jobs' lock and must not call them.
    bool Post (Kind kind, std::function<void()> job, std::function<bool()> again = {});

    // True from Post until the job has returned and is not to run again.
    bool IsBusy (Kind kind) const;
    bool IsIdle() const;

    // Drops what waits and joins the worker; the owner raises its quit flag first, so a
    // running job ends soon.
    void Stop();

private:
    struct Job
    {
        Kind kind;
        std::function<void()> run;
        std::function<bool()> again;
    };

    void Run();

    mutable std::mutex lock;
    std::condition_variable wake;
    std::deque<Job> waiting;
    std::set<Kind> busy; // one job of a kind at a time
    bool stopped = false;
    // Made with the first job; waits for the next one until Stop.
    std::thread worker;

    DeviceJobs (const DeviceJobs&) = delete;
    DeviceJobs& operator= (const DeviceJobs&) = delete;
};
