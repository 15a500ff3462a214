#pragma once

#include <mutex>
#include <utility>

// A value that one thread replaces while another reads it. Readers get a copy,
// so a juce::Image handed over by the image loader stays alive (its pixel data
// is reference-counted) for the whole paint that took it, however soon the
// loader replaces it again.
template <typename Value> class LockedValue
{
public:
    void Set (Value newValue)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            std::swap (value, newValue);
        }
        // newValue now holds the old value; it is released here, outside the lock.
    }

    Value Get() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return value;
    }

private:
    mutable std::mutex lock;
    Value value {};
};
