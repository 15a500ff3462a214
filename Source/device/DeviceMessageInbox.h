#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "core/DeviceMessageParser.h"

// One state message of the device: its text, and what it carries, read once as it arrives.
struct DeviceMessage
{
    std::string text;
    ParsedDeviceMessage parsed;
};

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
    using Arrival = std::function<void (const DeviceMessage& message)>;

    explicit DeviceMessageInbox (DeviceAddress deviceAddress, Arrival onArrival = {});

    // Keeps the text when the sender is the instance's device, and reads it then: whoever
    // sees or takes the message gets that one reading. Any thread.
    void Offer (const std::string& sender, std::string text);

    // The oldest message still from the instance's device, waiting up to `wait` for one;
    // nothing after the wait or as soon as the quit test says so.
    std::optional<std::string> Take (std::chrono::milliseconds wait, const QuitRequested& quitRequested);
    // The same, with the message's reading.
    std::optional<DeviceMessage> TakeMessage (std::chrono::milliseconds wait, const QuitRequested& quitRequested);

    void Clear();

private:
    struct Message
    {
        std::string sender;
        DeviceMessage message;
    };

    std::optional<DeviceMessage> takeFromDevice (const std::string& device);

    const DeviceAddress deviceAddress;
    const Arrival onArrival;
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<Message> messages;

    DeviceMessageInbox (const DeviceMessageInbox&) = delete;
    DeviceMessageInbox& operator= (const DeviceMessageInbox&) = delete;
};
