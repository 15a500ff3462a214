#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "core/KnobRequestBuilder.h"
#include "core/SendRateLimit.h"

namespace
{
// A clock that the test moves by hand.
struct ManualClock
{
    std::int64_t now = 0;
    SendRateLimit::Clock Function()
    {
        return [this] { return now; };
    }
};

std::int64_t UtcMs (int year, int month, int day, int hours, int minutes, int seconds, int ms)
{
    return juce::Time (year, month - 1, day, hours, minutes, seconds, ms, false).toMilliseconds();
}

std::tm UtcFields (std::int64_t ms)
{
    const auto seconds = static_cast<std::time_t> (ms / 1000);
    std::tm fields {};
    gmtime_r (&seconds, &fields);
    return fields;
}

TEST (KnobSyncRateLimit, AnInstancesFirstRequestWaitsForTheLimitToo)
{
    ManualClock clock { 5000 };
    SendRateLimit limit (clock.Function());

    for (std::int64_t t : { 5000, 5040, 5100 })
    {
        clock.now = t;
        EXPECT_FALSE (limit.Due()) << t;
    }
    clock.now = 5101;
    EXPECT_TRUE (limit.TryTake());
    EXPECT_FALSE (limit.Due());
}

// The send step on 40 ms timer passes: changes collect until the limit lets one request through.
TEST (KnobSyncRateLimit, TwoChangesWithinTheLimitGoOutTogetherOnTheFirstPassAfterIt)
{
    ManualClock clock { -1000 };
    SendRateLimit limit (clock.Function());
    std::vector<KnobRequestBuilder::ControlValue> queue;
    std::vector<std::pair<std::int64_t, std::string>> sent;

    const auto pass = [&] (std::int64_t t)
    {
        clock.now = t;
        if (! queue.empty() && limit.TryTake())
        {
            sent.emplace_back (t, KnobRequestBuilder::KnobRequest (queue));
            queue.clear();
        }
    };

    queue.push_back ({ 3, -5.0f });
    pass (0);
    queue.push_back ({ 2, 50.0f });
    pass (40);
    queue.push_back ({ 10, 15.0f });
    pass (80);
    pass (120);
    pass (160);

    const std::vector<std::pair<std::int64_t, std::string>> expected { { 0, "/knob?3/-5" },
                                                                       { 120, "/knob?2/50/10/15" } };
    EXPECT_EQ (sent, expected);
}

// The last send at 23:59:59.950 and the next change at 00:00:00.100 of the following day:
// 150 ms have passed whatever the calendar does in between; 90 ms have not.
TEST (KnobSyncRateLimit, TheLimitRunsOnAcrossMidnightAndMonthEnds)
{
    struct Boundary
    {
        const char* name;
        int year, month, day; // the first day after the boundary
    };
    const std::vector<Boundary> boundaries {
        { "month end", 2027, 2, 1 },
        { "thirty-day month", 2027, 5, 1 },
        { "year end", 2027, 1, 1 },
        { "February, common year", 2027, 3, 1 },
        { "February, leap year", 2028, 3, 1 },
        { "midnight", 2026, 12, 13 },
    };

    for (const auto& b : boundaries)
    {
        SCOPED_TRACE (b.name);
        const auto midnight = UtcMs (b.year, b.month, b.day, 0, 0, 0, 0);
        ASSERT_EQ (UtcFields (midnight - 50).tm_hour, 23);
        ASSERT_EQ (UtcFields (midnight + 100).tm_mday, b.day);

        ManualClock clock { midnight - 1000 };
        SendRateLimit limit (clock.Function());
        clock.now = midnight - 50;
        ASSERT_TRUE (limit.TryTake());

        clock.now = midnight + 40;
        EXPECT_FALSE (limit.Due());
        clock.now = midnight + 100;
        EXPECT_TRUE (limit.TryTake());
    }
}

TEST (KnobSyncRateLimit, AClockThatStepsBackDoesNotHoldRequestsBack)
{
    ManualClock clock { 0 };
    SendRateLimit limit (clock.Function());
    clock.now = 10'000;
    ASSERT_TRUE (limit.TryTake());

    // Eight seconds back: the next change goes out at once, and the limit runs from there.
    clock.now = 2'000;
    EXPECT_TRUE (limit.TryTake());
    clock.now = 2'050;
    EXPECT_FALSE (limit.Due());
    clock.now = 2'101;
    EXPECT_TRUE (limit.TryTake());

    // Even a step back of one millisecond.
    clock.now = 2'100;
    EXPECT_TRUE (limit.Due());
}

TEST (KnobSyncRateLimit, AnEmptyClockFallsBackToTheSteadyClock)
{
    SendRateLimit limit { SendRateLimit::Clock {} };
    EXPECT_NO_THROW (limit.Due());
    EXPECT_NO_THROW (limit.MarkSent());
}
} // namespace
