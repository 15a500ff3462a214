#include "core/WorkerThread.h"

#include <system_error>

bool WorkerThread::Start (std::function<void()> body)
{
    if (running.load())
        return false;

    Join(); // a finished body leaves a joinable thread behind

    running = true;

    try
    {
        thread = std::thread ([this, work = std::move (body)] {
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
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
}
