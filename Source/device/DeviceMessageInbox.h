#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

// The device messages one instance has not taken yet.
class DeviceMessageInbox
{
public:
    // A state message carries the whole state, and the instance takes at most one per
    // timer pass. When the device sends faster than that, every message kept in front of
    // the newest delays the newest by one send interval, so only the newest is kept.
    static constexpr std::size_t capacity = 1;

    // The dotted address of the instance's device; it may change at any time.
    using DeviceAddress = std::function<std::string()>;
    using QuitRequested = std::function<bool()>;
    // Sees each message the inbox keeps, on the thread that offers it, before any take.
    using Arrival = std::function<void (const std::string& text)>;

    explicit DeviceMessageInbox (DeviceAddress deviceAddress, Arrival onArrival = {});

    // Keeps the text when the sender is the instance's device. Any thread.
    void Offer (const std::string& sender, std::string text);

    // The oldest message still from the instance's device, waiting up to `wait` for one;
    // nothing after the wait or as soon as the quit test says so.
    std::optional<std::string> Take (std::chrono::milliseconds wait, const QuitRequested& quitRequested);

    void Clear();

private:
    struct Message
    {
        std::string sender;
        std::string text;
    };

    std::optional<std::string> takeFromDevice (const std::string& device);

    const DeviceAddress deviceAddress;
    const Arrival onArrival;
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<Message> messages;

    DeviceMessageInbox (const DeviceMessageInbox&) = delete;
    DeviceMessageInbox& operator= (const DeviceMessageInbox&) = delete;
};
