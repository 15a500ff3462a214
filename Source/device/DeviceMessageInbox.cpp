/*
 * Keeps state messages from the instance's device and hands them to a taker on another thread.
 * Offer may run on any thread: it drops messages from other senders, parses each kept message
 * once, shows it to the arrival callback, then stores it under the mutex and wakes waiters.
 * TakeMessage waits on the condition variable in steps of at most quitPoll, so it can notice the
 * quit test, which nothing signals. Only the newest `capacity` messages stay queued.
 */
#include "device/DeviceMessageInbox.h"

#include <algorithm>

namespace
{
using Clock = std::chrono::steady_clock;

// Nobody signals the quit flag, so a waiting take looks at it this often.
constexpr auto quitPoll = std::chrono::milliseconds (10);
} // namespace

DeviceMessageInbox::DeviceMessageInbox (DeviceAddress address, Arrival arrival)
    : deviceAddress (std::move (address)), onArrival (std::move (arrival))
{
}

void DeviceMessageInbox::Offer (const std::string& sender, std::string text)
{
    // The address is asked anew on each offer, so a change of device takes effect at once. Other
    // senders' messages are dropped before any parsing.
    if (sender != deviceAddress())
        return;

    DeviceMessage message;
    message.parsed = DeviceMessageParser::Parse (text);
    message.text = std::move (text);

    // The callback runs before the lock is taken, so a slow callback delays only the offering
    // thread, never a taker holding the lock.
    if (onArrival)
        onArrival (message);

    {
        const std::lock_guard<std::mutex> guard (lock);
        messages.push_back ({ sender, std::move (message) });
        // With capacity 1, a new message replaces an unread one rather than queueing behind it.
        while (messages.size() > capacity)
            messages.pop_front();
    }
    arrived.notify_all();
}

std::optional<std::string> DeviceMessageInbox::Take (std::chrono::milliseconds wait, const QuitRequested& quitRequested)
{
    if (auto message = TakeMessage (wait, quitRequested))
        return std::move (message->text);
    return std::nullopt;
}

std::optional<DeviceMessage> DeviceMessageInbox::TakeMessage (std::chrono::milliseconds wait,
                                                              const QuitRequested& quitRequested)
{
    // The deadline is fixed once, so wakeups without a message never stretch the total wait.
    const auto end = Clock::now() + wait;
    for (;;)
    {
        // Asked outside the lock: the address may change while the take waits.
        const auto device = deviceAddress();

        std::unique_lock<std::mutex> guard (lock);
        if (auto message = takeFromDevice (device))
            return message;

        const auto now = Clock::now();
        if (now >= end || (quitRequested && quitRequested()))
            return std::nullopt;

        // Sleeps until the deadline or the next quit poll, whichever is first. For example, a 50
        // ms wait checks the quit test about five times.
        arrived.wait_until (guard, std::min (end, now + quitPoll));
    }
}

std::optional<DeviceMessage> DeviceMessageInbox::takeFromDevice (const std::string& device)
{
    // Messages that came from a device the instance has since left are stale.
    while (! messages.empty())
    {
        // Each message looked at is removed for good, whether it is returned or dropped as stale.
        auto message = std::move (messages.front());
        messages.pop_front();
        if (message.sender == device)
            return std::move (message.message);
    }
    return std::nullopt;
}

void DeviceMessageInbox::Clear()
{
    const std::lock_guard<std::mutex> guard (lock);
    messages.clear();
}
