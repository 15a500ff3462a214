#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <future>
#include <chrono>
#include <thread>
#include <vector>

#include "MessagePump.h"
#include "core/ModuleClock.h"

namespace
{
using namespace std::chrono_literals;

struct CallCount
{
    std::atomic<int> calls { 0 };
    std::atomic<bool> offMessageThread { false };

    std::function<void()> Counter()
    {
        return [this]
        {
            if (! juce::MessageManager::existsAndIsCurrentThread())
                offMessageThread = true;
            ++calls;
        };
    }
};
} // namespace

TEST (ModuleClock, CallsEachListenerOnTheMessageThreadAtItsPeriodInOneMessagePerStep)
{
    CallCount fast, slow;
    {
        auto fastTicks = ModuleClock::Subscribe (20, fast.Counter());
        auto slowTicks = ModuleClock::Subscribe (40, slow.Counter());
        ASSERT_TRUE (fastTicks != nullptr && slowTicks != nullptr);

        ASSERT_TRUE (MessagePump::PumpMessagesUntil ([&] { return slow.calls.load() >= 10; }));
        // One clock drives both, so the 20 ms listener has had two steps for each 40 ms one
        // (give or take the steps on either side of the first and the last slow call).
        EXPECT_GE (fast.calls.load(), 2 * slow.calls.load() - 2);
        EXPECT_LE (fast.calls.load(), 2 * slow.calls.load() + 2);
        EXPECT_FALSE (fast.offMessageThread.load() || slow.offMessageThread.load());
    }
    EXPECT_FALSE (ModuleClock::IsRunningForTests());
}

TEST (ModuleClock, ListenersOfOnePeriodShareTheirStepMessagesAndTheThreadSleepsThroughTheOthers)
{
    CallCount first, second;
    auto firstTicks = ModuleClock::Subscribe (20, first.Counter());
    // Two instances' 40 ms ticks, one of them slowed from 20 ms as the mailbox is when alone.
    auto secondTicks = ModuleClock::Subscribe (40, second.Counter());
    firstTicks->SetPeriod (40);

    ASSERT_TRUE (MessagePump::PumpMessagesUntil ([&] { return second.calls.load() >= 3; }));
    const auto postsBefore = ModuleClock::PostsForTests();
    const auto firstBefore = first.calls.load(), secondBefore = second.calls.load();
    ASSERT_TRUE (MessagePump::PumpMessagesUntil ([&] { return second.calls.load() >= secondBefore + 20; }));
    const auto posts = ModuleClock::PostsForTests() - postsBefore;

    // Every message carried a call of both: no message for the steps between.
    EXPECT_NEAR (first.calls.load() - firstBefore, second.calls.load() - secondBefore, 1);
    EXPECT_LE (posts, static_cast<std::uint64_t> (second.calls.load() - secondBefore + 1));
}

TEST (ModuleClock, ASubscriptionEndedOnAnotherThreadWaitsForItsRunningCallAndNoCallFollows)
{
    std::atomic<int> calls { 0 };
    std::atomic<bool> ended { false }, endedDuringCall { true };
    std::thread ender;
    std::unique_ptr<ModuleClock::Subscription> ticks;

    ticks = ModuleClock::Subscribe (20,
                                    [&]
                                    {
                                        if (++calls > 1)
                                            return;
                                        ender = std::thread (
                                            [&]
                                            {
                                                ticks.reset();
                                                ended = true;
                                            });
                                        std::this_thread::sleep_for (50ms);
                                        endedDuringCall = ended.load();
                                    });

    ASSERT_TRUE (MessagePump::PumpMessagesUntil ([&] { return calls.load() >= 1; }));
    ender.join();
    EXPECT_FALSE (endedDuringCall.load());
    EXPECT_TRUE (ended.load());

    int pumped = 0;
    MessagePump::PumpMessagesUntil ([&] { return ++pumped > 300; });
    EXPECT_EQ (calls.load(), 1);
    EXPECT_FALSE (ModuleClock::IsRunningForTests());
}

TEST (ModuleClock, ASubscriptionEndedInsideItsOwnCallEndsAtOnceAndTheOthersGoOn)
{
    CallCount other;
    auto otherTicks = ModuleClock::Subscribe (20, other.Counter());
    std::atomic<int> calls { 0 };
    std::unique_ptr<ModuleClock::Subscription> ticks;
    ticks = ModuleClock::Subscribe (20,
                                    [&]
                                    {
                                        ++calls;
                                        ticks.reset();
                                    });

    ASSERT_TRUE (MessagePump::PumpMessagesUntil ([&] { return calls.load() >= 1; }));
    const int otherCalls = other.calls.load();
    ASSERT_TRUE (MessagePump::PumpMessagesUntil ([&] { return other.calls.load() >= otherCalls + 5; }));
    EXPECT_EQ (calls.load(), 1);
}

// A host runs the plug-in's message queue inside one step of its own loop, and that step
// returns only once the queue is empty: a call that outlasts its period must not leave its
// next step message waiting there, or the host's loop never gets its turn again. Each case
// counts the calls that one step of the loop ran; the listener ends itself after a few calls,
// so a clock that keeps the queue busy shows them all in one step instead of hanging.
TEST (ModuleClock, ACallThatOutlastsItsPeriodLeavesTheQueueEmptyForTheHostsLoop)
{
    struct Case
    {
        const char* what;
        std::chrono::milliseconds callLength;
    };
    const Case cases[] = {
        { "a call over several steps", 70ms },
        { "a call longer than a lost message's wait", 350ms },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        constexpr int callsWanted = 5;
        std::atomic<int> calls { 0 };
        std::unique_ptr<ModuleClock::Subscription> ticks;
        ticks = ModuleClock::Subscribe (20,
                                        [&]
                                        {
                                            std::this_thread::sleep_for (c.callLength);
                                            if (++calls == callsWanted)
                                                ticks.reset();
                                        });
        ASSERT_TRUE (ticks != nullptr);

        int mostCallsInOneStep = 0;
        ASSERT_TRUE (MessagePump::PumpMessagesUntil (
            [&]
            {
                const int before = calls.load();
                juce::dispatchNextMessageOnSystemQueue (true);
                mostCallsInOneStep = std::max (mostCallsInOneStep, calls.load() - before);
                return calls.load() >= callsWanted;
            },
            60000));
        // One, or two when the machine stalls the loop just as a call ends.
        EXPECT_LE (mostCallsInOneStep, 2);
        ticks.reset();
        EXPECT_FALSE (ModuleClock::IsRunningForTests());
    }
}

TEST (ModuleClockDeathTest, AProcessThatExitsWithASubscriptionLeftEndsCleanly)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            // What a host does that exits without deleting its instances: the subscription
            // is never destroyed.
            static auto* const leftBehind = ModuleClock::Subscribe (20, [] {}).release();
            std::exit (leftBehind != nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}

TEST (ModuleClock, InstancesMadeAndEndedOnSeveralThreadsAtOnceNeverLeaveTheClockRunningOrHung)
{
    // Instances ending while others begin on host threads: the last subscription's end
    // stops the thread just as the next subscription starts one.
    const auto churn = []
    {
        for (int i = 0; i < 500; ++i)
            ModuleClock::Subscribe (20, [] {}).reset();
    };

    std::vector<std::future<void>> threads;
    for (int i = 0; i < 4; ++i)
        threads.push_back (std::async (std::launch::async, churn));
    bool ended = true;
    for (auto& thread : threads)
        ended = thread.wait_for (20s) == std::future_status::ready && ended;
    ASSERT_TRUE (ended) << "a subscription's end waits for a clock thread that never stops";
    EXPECT_FALSE (ModuleClock::IsRunningForTests());
}
