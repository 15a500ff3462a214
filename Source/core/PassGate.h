#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

// Lets calls that come from the message thread (timer passes, slider notifications,
// deferred restores, dialog answers) into an object that another thread may be destroying.
// Once the owner closes the gate no call gets in, and closing waits for the one inside.
// The gate is shared with whatever may call in later, so it outlives its owner.
class PassGate
{
public:
    class Entry
    {
    public:
        explicit Entry (PassGate& g) : gate (g.Enter() ? &g : nullptr) {}
        ~Entry()
        {
            if (gate != nullptr)
                gate->Leave();
        }
        explicit operator bool() const noexcept { return gate != nullptr; }

    private:
        PassGate* gate;
        Entry (const Entry&) = delete;
        Entry& operator= (const Entry&) = delete;
    };

    // Calls may nest on one thread (a pass that applies a waiting restore).
    bool Enter()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (closed)
            return false;
        ++inside;
        return true;
    }

    void Leave()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (--inside == 0)
            left.notify_all();
    }

    // Never called from inside the gate. A call inside is bounded (its network waits
    // have limits), so this wait ends.
    void Close()
    {
        std::unique_lock<std::mutex> lock (mutex);
        closed = true;
        left.wait (lock, [this] { return inside == 0; });
    }

    bool IsClosed() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return closed;
    }

private:
    mutable std::mutex mutex;
    std::condition_variable left;
    bool closed = false;
    int inside = 0;
};

// A call into `Target` that does nothing once the target's gate is closed.
template <typename Target> struct GatedHandle
{
    std::shared_ptr<PassGate> gate;
    Target* target = nullptr;

    template <typename Call> bool operator() (Call&& call) const
    {
        if (gate == nullptr || target == nullptr)
            return false;
        const PassGate::Entry entry (*gate);
        if (! entry)
            return false;
        call (*target);
        return true;
    }
};
