#pragma once

#include <JuceHeader.h>

#include <functional>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

namespace bench
{
// Runs the body on a thread of its own while the calling thread, the message thread, keeps
// the framework's message loop going as a host does; returns once the body has. What the
// body throws is thrown here.
void RunBesideMessageLoop (const std::function<void()>& body);

// From the body of RunBesideMessageLoop: runs the call on the message thread and waits for
// its result (or what it threw).
template <typename Call> auto OnMessageThread (Call call) -> decltype (call())
{
    using Result = decltype (call());
    auto promise = std::make_shared<std::promise<Result>>();
    auto result = promise->get_future();

    juce::MessageManager::callAsync (
        [promise, call]() mutable
        {
            try
            {
                if constexpr (std::is_void_v<Result>)
                {
                    call();
                    promise->set_value();
                }
                else
                    promise->set_value (call());
            }
            catch (...)
            {
                promise->set_exception (std::current_exception());
            }
        });
    return result.get();
}
} // namespace bench
