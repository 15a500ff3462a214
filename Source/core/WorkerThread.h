#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// One worker thread with an owner that joins it. Owners raise their quit flag
// before they destroy it; the destructor then waits for the body to finish.
class WorkerThread
{
public:
    WorkerThread() = default;
    ~WorkerThread() { Join(); }

    // Starts the body unless a previous one still runs. False when it could not be
    // started; then nothing runs and the caller must lower any busy flag it raised.
    bool Start (std::function<void()> body);

    bool IsRunning() const noexcept { return running.load(); }

    // Waits for the body to finish; does nothing when nothing was started. Start and Join
    // may come from different threads (a host may destroy the owner on its own thread).
    void Join();

private:
    void JoinLocked();

    std::mutex threadLock;
    std::thread thread;
    std::atomic<bool> running { false };

    WorkerThread (const WorkerThread&) = delete;
    WorkerThread& operator= (const WorkerThread&) = delete;
};
