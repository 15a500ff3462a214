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
    if (sender != deviceAddress())
        return;

    if (onArrival)
        onArrival (text);

    {
        const std::lock_guard<std::mutex> guard (lock);
        messages.push_back ({ sender, std::move (text) });
        while (messages.size() > capacity)
            messages.pop_front();
    }
    arrived.notify_all();
}

std::optional<std::string> DeviceMessageInbox::Take (std::chrono::milliseconds wait, const QuitRequested& quitRequested)
{
    const auto end = Clock::now() + wait;
    for (;;)
    {
        // Asked outside the lock: the address may change while the take waits.
        const auto device = deviceAddress();

        std::unique_lock<std::mutex> guard (lock);
        if (auto text = takeFromDevice (device))
            return text;

        const auto now = Clock::now();
        if (now >= end || (quitRequested && quitRequested()))
            return std::nullopt;

        arrived.wait_until (guard, std::min (end, now + quitPoll));
    }
}

std::optional<std::string> DeviceMessageInbox::takeFromDevice (const std::string& device)
{
    // Messages that came from a device the instance has since left are stale.
    while (! messages.empty())
    {
        auto message = std::move (messages.front());
        messages.pop_front();
        if (message.sender == device)
            return std::move (message.text);
    }
    return std::nullopt;
}

void DeviceMessageInbox::Clear()
{
    const std::lock_guard<std::mutex> guard (lock);
    messages.clear();
}
