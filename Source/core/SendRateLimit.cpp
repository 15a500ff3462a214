/*
 * A send is due once more than 100 ms have passed on the injected clock; TryTake reads the clock
 * once, so its check and its mark use the same time.
 */
#include "core/SendRateLimit.h"

#include <chrono>
#include <utility>

SendRateLimit::SendRateLimit (Clock clock)
    : nowMs (clock ? std::move (clock) : Clock (SteadyNowMs)), lastSentMs (nowMs())
{
}

bool SendRateLimit::Due() const { return IsDue (lastSentMs, nowMs()); }

void SendRateLimit::MarkSent() { lastSentMs = nowMs(); }

bool SendRateLimit::TryTake()
{
    const auto now = nowMs();
    if (! IsDue (lastSentMs, now))
        return false;
    lastSentMs = now;
    return true;
}

bool SendRateLimit::IsDue (std::int64_t lastSent, std::int64_t now) noexcept
{
    // With lastSent 1000, a now of 1100 is not due, 1101 is, and 900 is too, because the clock
    // went back.
    return now < lastSent || now - lastSent > intervalMs;
}

std::int64_t SendRateLimit::SteadyNowMs() noexcept
{
    using namespace std::chrono;
    return duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}
