/*
 * Registers as a listener on each of an instance's parameters at construction and removes itself
 * at destruction. In between it appends every reported value change and gesture under one mutex,
 * and readers copy the vectors out under the same mutex.
 */
#include "ParameterWatch.h"

#include <cmath>

namespace quell::host
{
ParameterWatch::ParameterWatch (juce::AudioProcessor& processor) : instance (processor)
{
    for (auto* parameter : instance.getParameters())
        parameter->addListener (this);
}

ParameterWatch::~ParameterWatch()
{
    for (auto* parameter : instance.getParameters())
        parameter->removeListener (this);
}

std::vector<ParameterWatch::Change> ParameterWatch::changes() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return recorded;
}

std::vector<ParameterWatch::Change> ParameterWatch::takeNew()
{
    const std::lock_guard<std::mutex> guard (lock);
    // taken marks how far the previous call read; recorded only grows, so the offset stays valid
    // and the first call returns everything.
    std::vector<Change> fresh (recorded.begin() + static_cast<std::ptrdiff_t> (taken), recorded.end());
    taken = recorded.size();
    return fresh;
}

bool ParameterWatch::heard (int index, float value, float tolerance) const
{
    const std::lock_guard<std::mutex> guard (lock);

    // Searches the whole history, so a value that was reported and later changed again still
    // counts.
    for (const auto& change : recorded)
        if (change.index == index && std::abs (change.value - value) <= tolerance)
            return true;

    return false;
}

std::vector<int> ParameterWatch::gestures() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return gestured;
}

void ParameterWatch::parameterGestureChanged (int parameterIndex, bool)
{
    const std::lock_guard<std::mutex> guard (lock);
    // Begins and ends are both recorded, by index only; the starting flag is dropped.
    gestured.push_back (parameterIndex);
}

void ParameterWatch::parameterValueChanged (int parameterIndex, float newValue)
{
    const std::lock_guard<std::mutex> guard (lock);
    // The lock is held only for the append; readers hold it while they copy.
    recorded.push_back ({ parameterIndex, newValue });
}
} // namespace quell::host
