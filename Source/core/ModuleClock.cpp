#include "core/ModuleClock.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <system_error>
#include <utility>

namespace
{
using Clock = std::chrono::steady_clock;

// A step message the host dropped (some hosts discard messages in modal loops) is posted
// again after this long, as the framework's own timers do.
constexpr std::int64_t lostMessageMs = 300;

std::int64_t MsOf (Clock::time_point time)
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (time.time_since_epoch()).count();
}

std::int64_t NowMs() { return MsOf (Clock::now()); }

// Calls that end this close before a step begins count as ending within it.
constexpr std::int64_t endMarginMs = 2;

std::uint64_t StepsOf (int periodMs)
{
    return static_cast<std::uint64_t> (std::max (1, (periodMs + ModuleClock::stepMs - 1) / ModuleClock::stepMs));
}

// Calls fall on whole multiples of their period, so every call of one period, of every
// instance, comes in the same step message.
std::uint64_t NextMultiple (std::uint64_t step, std::uint64_t period) { return (step / period + 1) * period; }
} // namespace

struct ModuleClock::Subscription::Listener
{
    Listener (std::uint64_t period, std::function<void()> c) : periodSteps (period), call (std::move (c)) {}

    std::uint64_t periodSteps;  // under the clock's lock
    std::uint64_t nextStep = 0; // under the clock's lock
    bool due = false;           // under the clock's lock: the next step message calls it
    const std::function<void()> call;
    // Held for the whole of a call, so a subscription ended on another thread waits for it.
    // A call that runs the message loop itself may see the next step's call nested in it.
    std::recursive_mutex callLock;
    std::atomic<bool> active { true };
};

class ModuleClock::StepMessage : public juce::MessageManager::MessageBase
{
public:
    explicit StepMessage (ModuleClock& c) : clock (c) {}
    void messageCallback() override
    {
        clock.stepState = StepState::running;
        clock.runDueCalls();
        clock.lastEndMs = NowMs();
        clock.stepState = StepState::idle;
    }

private:
    ModuleClock& clock;
};

ModuleClock::~ModuleClock()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        ++generation;
        changed.notify_all();
    }
    if (thread.joinable())
        thread.join();
}

ModuleClock& ModuleClock::Get()
{
    static ModuleClock clock;
    return clock;
}

std::unique_ptr<ModuleClock::Subscription> ModuleClock::Subscribe (int periodMs, std::function<void()> call)
{
    auto listener = std::make_shared<Subscription::Listener> (StepsOf (periodMs), std::move (call));
    if (! Get().add (listener))
        return nullptr;
    return std::unique_ptr<Subscription> (new Subscription (std::move (listener)));
}

std::uint64_t ModuleClock::PostsForTests() { return Get().posts.load(); }

bool ModuleClock::IsRunningForTests()
{
    auto& clock = Get();
    const std::lock_guard<std::mutex> guard (clock.lock);
    return clock.thread.joinable();
}

ModuleClock::Subscription::~Subscription()
{
    listener->active = false;
    Get().remove (listener);

    // On the message thread no call can be under way but one further up this very stack;
    // elsewhere wait for a call that has begun.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        const std::lock_guard<std::recursive_mutex> waitForCall (listener->callLock);
}

void ModuleClock::Subscription::SetPeriod (int periodMs) { Get().setPeriod (*listener, StepsOf (periodMs)); }

bool ModuleClock::add (const std::shared_ptr<Subscription::Listener>& listener)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (! thread.joinable())
    {
        if (message == nullptr)
            message = new StepMessage (*this);
        steps = 0;
        posts = 0;
        startedAt = Clock::now();
        try
        {
            thread = std::thread ([this, mine = generation] { run (mine); });
        }
        catch (const std::system_error&)
        {
            return false;
        }
    }

    listener->nextStep = NextMultiple (currentStep(), listener->periodSteps);
    listeners.push_back (listener);
    ++changes;
    changed.notify_all();
    return true;
}

void ModuleClock::setPeriod (Subscription::Listener& listener, std::uint64_t periodSteps)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (listener.periodSteps == periodSteps)
        return;

    listener.periodSteps = periodSteps;
    listener.nextStep = NextMultiple (currentStep(), periodSteps);
    ++changes;
    changed.notify_all();
}

void ModuleClock::remove (const std::shared_ptr<Subscription::Listener>& listener)
{
    std::thread ending;
    {
        const std::lock_guard<std::mutex> guard (lock);
        listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
        if (! listeners.empty() || ! thread.joinable())
            return;

        // A thread started meanwhile for a new listener has a generation of its own, so this
        // one ends even when the next begins before it is joined.
        ++generation;
        changed.notify_all();
        ending = std::move (thread);
    }

    // Joined outside the lock; the thread never waits for the message thread, so this is short.
    ending.join();
}

std::uint64_t ModuleClock::currentStep() const
{
    return static_cast<std::uint64_t> ((Clock::now() - startedAt) / std::chrono::milliseconds (stepMs));
}

std::uint64_t ModuleClock::nextDueStep() const
{
    auto due = std::numeric_limits<std::uint64_t>::max();
    for (const auto& listener : listeners)
        due = std::min (due, listener->nextStep);
    return std::max (due, steps.load() + 1);
}

void ModuleClock::run (std::uint64_t mine)
{
    const auto step = std::chrono::milliseconds (stepMs);
    std::unique_lock<std::mutex> guard (lock);

    for (;;)
    {
        // Sleeps through the steps at which nobody is due: with only 40 ms listeners the
        // thread wakes every other step.
        const auto due = nextDueStep();
        const auto wakeAt = startedAt + step * static_cast<Clock::rep> (due);
        const auto seenChanges = changes;
        if (changed.wait_until (guard, wakeAt, [&] { return generation != mine || changes != seenChanges; }))
        {
            if (generation != mine)
                return;
            continue;
        }

        // Counted from the start, so a late wake-up (a loaded or suspended machine) neither
        // drifts nor makes up for the steps it missed.
        steps = currentStep();
        markDueCalls();
        const auto stepBeganMs = MsOf (startedAt + step * static_cast<Clock::rep> (steps.load()));
        guard.unlock();
        postStep (stepBeganMs);
        guard.lock();
    }
}

void ModuleClock::postStep (std::int64_t stepBeganMs)
{
    const auto now = NowMs();
    auto state = stepState.load();

    // A message whose calls run is late, not lost.
    if (state == StepState::running)
        return;

    if (state == StepState::queued)
    {
        if (now - queuedSinceMs.load() < lostMessageMs)
            return;
    }
    // The framework's queue hands the host back its loop only once it finds itself empty: a
    // step that began while the last calls ran, posted as they end, would be run in the same
    // turn, and calls that outlast their period would keep that turn going for ever. A slow
    // machine drops that step instead; the due calls wait for the next.
    else if (lastEndMs.load() > stepBeganMs - endMarginMs ||
             ! stepState.compare_exchange_strong (state, StepState::queued))
        return;

    queuedSinceMs = now;
    ++posts;
    message->post();
}

void ModuleClock::markDueCalls()
{
    const auto now = steps.load();
    for (auto& listener : listeners)
    {
        if (listener->nextStep > now)
            continue;
        // A late message runs each call once, not once for every step it missed.
        listener->due = true;
        listener->nextStep = NextMultiple (now, listener->periodSteps);
    }
}

void ModuleClock::runDueCalls()
{
    std::vector<std::shared_ptr<Subscription::Listener>> due;
    {
        const std::lock_guard<std::mutex> guard (lock);
        for (auto& listener : listeners)
            if (std::exchange (listener->due, false))
                due.push_back (listener);
    }

    for (auto& listener : due)
    {
        const std::lock_guard<std::recursive_mutex> callGuard (listener->callLock);
        if (! listener->active.load())
            continue;

        // Neither the host's loop nor the other calls may see an exception.
        try
        {
            listener->call();
        }
        catch (...)
        {
        }
    }
}
