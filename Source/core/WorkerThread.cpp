/*
 * Runs one body at a time on a std::thread: threadLock orders Start and Join, and running, which
 * the body's own thread lowers when it ends, decides whether Start may begin another.
 */
#include "core/WorkerThread.h"

#include <system_error>

bool WorkerThread::Start (std::function<void()> body)
{
    const std::lock_guard<std::mutex> lock (threadLock);

    if (running.load())
        return false;

    JoinLocked(); // a finished body leaves a joinable thread behind

    running = true;

    try
    {
        thread = std::thread (
            [this, work = std::move (body)]
            {
                work();
                running = false;
            });
    }
    catch (const std::system_error&)
    {
        running = false;
        return false;
    }

    return true;
}

void WorkerThread::Join()
{
    const std::lock_guard<std::mutex> lock (threadLock);
    JoinLocked();
}

void WorkerThread::JoinLocked()
{
    // Joining from the worker itself would throw, so that case is skipped.
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
}
