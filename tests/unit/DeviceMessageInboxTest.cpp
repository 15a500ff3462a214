/*
 * Exercises DeviceMessageInbox, which takes texts offered with a sender address and hands them out
 * through Take, a wait bounded by a timeout and an optional quit predicate. The fixture's inbox
 * asks a mutex-guarded field for the current device on each use, so a test can switch devices
 * between offering and taking. Take with a zero wait acts as a poll, and an empty result reads as
 * "none".
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/DeviceMessageInbox.h"

namespace
{
using namespace std::chrono_literals;

class DeviceMessageInboxTest : public ::testing::Test
{
protected:
    void SetDevice (const std::string& address)
    {
        const std::lock_guard<std::mutex> guard (addressLock);
        device = address;
    }

    std::string Take() { return inbox.Take (0ms, nullptr).value_or ("none"); }

    std::mutex addressLock;
    std::string device = "10.0.0.2";
    // Declared after addressLock and device, so both are built before the lambda that reads them
    // can be called.
    DeviceMessageInbox inbox { [this]
                               {
                                   const std::lock_guard<std::mutex> guard (addressLock);
                                   return device;
                               } };
};

TEST_F (DeviceMessageInboxTest, KeepsOnlyItsDevicesMessagesAndDropsThoseOfADeviceItLeft)
{
    inbox.Offer ("10.0.0.2", "mine");
    inbox.Offer ("10.0.0.3", "other unit");
    inbox.Offer ("10.0.0.02", "same address, other text");
    EXPECT_EQ (Take(), "mine");
    EXPECT_EQ (Take(), "none");

    inbox.Offer ("10.0.0.2", "from the device it left");
    // The device changes after the offer, so a message queued for the old device is not returned.
    SetDevice ("10.0.0.4");
    EXPECT_EQ (Take(), "none");
    inbox.Offer ("10.0.0.4", "new device");
    EXPECT_EQ (Take(), "new device");
}

TEST_F (DeviceMessageInboxTest, FullInboxDropsItsOldestMessages)
{
    const int capacity = static_cast<int> (DeviceMessageInbox::capacity);
    const int offered = capacity + 2;
    for (int i = 1; i <= offered; ++i)
        inbox.Offer ("10.0.0.2", std::to_string (i));

    // The first offered - capacity messages are lost; with a capacity of 8, ten are offered and 3
    // to 10 come out in order.
    for (int i = offered - capacity + 1; i <= offered; ++i)
        EXPECT_EQ (Take(), std::to_string (i));
    EXPECT_EQ (Take(), "none");

    inbox.Offer ("10.0.0.2", "before clear");
    inbox.Clear();
    EXPECT_EQ (Take(), "none");
}

// The bounds below only guard against a hang; the waits they cut short are far longer.
TEST_F (DeviceMessageInboxTest, WaitEndsWithAMessageOrTheQuitFlag)
{
    auto waiting = std::async (std::launch::async, [this] { return inbox.Take (60s, nullptr); });
    // The pause lets the other thread start waiting before the offer, so the offer has to wake it.
    std::this_thread::sleep_for (20ms);
    inbox.Offer ("10.0.0.2", "late");
    ASSERT_EQ (waiting.wait_for (10s), std::future_status::ready);
    EXPECT_EQ (waiting.get(), "late");

    std::atomic<bool> quit { false };
    auto quitting = std::async (std::launch::async, [&] { return inbox.Take (60s, [&] { return quit.load(); }); });
    std::this_thread::sleep_for (20ms);
    quit = true;
    ASSERT_EQ (quitting.wait_for (10s), std::future_status::ready);
    EXPECT_FALSE (quitting.get());
}
TEST (DeviceMessageInboxArrival, SeesEachMessageOfTheDeviceBeforeItIsTakenAndNoOther)
{
    std::vector<std::string> seen;
    DeviceMessageInbox inbox ([] { return std::string ("10.0.0.2"); },
                              [&seen] (const DeviceMessage& message) { seen.push_back (message.text); });

    inbox.Offer ("10.0.0.3", "other unit");
    inbox.Offer ("10.0.0.2", "first");
    inbox.Offer ("10.0.0.2", "second");
    EXPECT_EQ (seen, (std::vector<std::string> { "first", "second" }));
    // Seen on arrival, and still there for the take; only the newest is kept.
    EXPECT_EQ (inbox.Take (0ms, nullptr).value_or ("none"), "second");
}
} // namespace
