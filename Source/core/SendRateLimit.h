#pragma once

#include <cstdint>
#include <functional>

// Lets at most one knob request through in every 100 ms. Time comes from a steady clock
// (injectable), so midnight, month ends and wall-clock steps change nothing.
class SendRateLimit
{
public:
    using Clock = std::function<std::int64_t()>;
    static constexpr std::int64_t intervalMs = 100;

    // Starts as if a request had just been sent: an instance's first request waits too.
    explicit SendRateLimit (Clock clock = SteadyNowMs);

    // More than intervalMs since the last send. A clock that went back counts as due, so
    // it can never hold the requests back until it catches up again.
    bool Due() const;
    void MarkSent();

    // Due, and if so MarkSent, in one call.
    bool TryTake();

    static bool IsDue (std::int64_t lastSent, std::int64_t now) noexcept;
    static std::int64_t SteadyNowMs() noexcept;

private:
    Clock nowMs;
    std::int64_t lastSentMs;
};
