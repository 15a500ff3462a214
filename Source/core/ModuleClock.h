#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The ticks that drive the instances of this module (the processor's passes, the mailbox
// sides) on the message thread. One thread of its own counts 20 ms steps and, at each step
// where a call is due, posts one message that runs every due call, so an idle instance
// costs its host one wake-up per step: the framework's timer thread takes several for every
// timer it fires (a wait, the post, the wait for the callback's end). The thread runs while
// anybody listens and ends with the last subscription.
class ModuleClock
{
public:
    static constexpr int stepMs = 20;

    // Calls on the message thread every periodMs (rounded up to whole steps), the first one
    // periodMs after the subscription. Its destruction ends the calls: once it has returned
    // no call runs or starts, wherever it was destroyed (off the message thread it waits for
    // a call under way; inside its own call it only stops the later ones).
    class Subscription
    {
    public:
        ~Subscription();

        // Takes effect from the next whole multiple of the new period.
        void SetPeriod (int periodMs);

    private:
        struct Listener;
        friend class ModuleClock;
        explicit Subscription (std::shared_ptr<Listener> l) : listener (std::move (l)) {}
        std::shared_ptr<Listener> listener;

        Subscription (const Subscription&) = delete;
        Subscription& operator= (const Subscription&) = delete;
    };

    // Nothing when the clock's thread cannot be started.
    static std::unique_ptr<Subscription> Subscribe (int periodMs, std::function<void()> call);

    // Step messages posted since the thread started, and whether it runs (tests only).
    static std::uint64_t PostsForTests();
    static bool IsRunningForTests();

private:
    class StepMessage;

    ModuleClock() = default;
    // A host that exits without ending its instances leaves subscriptions behind: the thread
    // must still end before the process's statics go.
    ~ModuleClock();

    static ModuleClock& Get();

    bool add (const std::shared_ptr<Subscription::Listener>& listener);
    void remove (const std::shared_ptr<Subscription::Listener>& listener);
    void setPeriod (Subscription::Listener& listener, std::uint64_t periodSteps);
    std::uint64_t nextDueStep() const;
    std::uint64_t currentStep() const;
    void run (std::uint64_t generation);
    void markDueCalls();
    void postStep (std::int64_t stepBeganMs);
    void runDueCalls();

    std::mutex lock;
    // Wakes the thread for a stop and for every new listener or period.
    std::condition_variable changed;
    std::uint64_t changes = 0;
    std::vector<std::shared_ptr<Subscription::Listener>> listeners;
    std::thread thread;
    std::chrono::steady_clock::time_point startedAt;
    // Raised to end the running thread; each thread runs for the generation it started in.
    std::uint64_t generation = 0;
    std::atomic<std::uint64_t> steps { 0 };
    std::atomic<std::uint64_t> posts { 0 };
    // The step message from its post until its calls have ended: no step posts another
    // meanwhile, so a busy message thread finds one message, not a backlog, and a call
    // that outlasts its period never finds its successor queued behind it.
    enum class StepState
    {
        idle,
        queued,
        running
    };
    std::atomic<StepState> stepState { StepState::idle };
    std::atomic<std::int64_t> queuedSinceMs { 0 };
    std::atomic<std::int64_t> lastEndMs { 0 };
    juce::ReferenceCountedObjectPtr<StepMessage> message;
};
