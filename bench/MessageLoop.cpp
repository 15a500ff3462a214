#include "MessageLoop.h"

#include <atomic>
#include <exception>

#include "core/WorkerThread.h"

// The framework's own step of its message loop. runDispatchLoopUntil exists only where
// modal loops are permitted, and the product is built without them.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace bench
{
void RunBesideMessageLoop (const std::function<void()>& body)
{
    std::atomic<bool> finished { false };
    std::exception_ptr failure;

    WorkerThread driver;
    driver.Start (
        [&]
        {
            try
            {
                body();
            }
            catch (...)
            {
                failure = std::current_exception();
            }
            finished = true;
            // Wakes the loop below, which may be waiting for the next message.
            juce::MessageManager::callAsync ([] {});
        });

    while (! finished.load())
        juce::dispatchNextMessageOnSystemQueue (false);
    driver.Join();

    if (failure)
        std::rethrow_exception (failure);
}
} // namespace bench
