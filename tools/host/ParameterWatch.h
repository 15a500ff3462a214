#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <mutex>
#include <vector>

namespace quell::host
{
// Records every value change that a hosted instance reports for its parameters, the
// way a host hears automation coming from a plug-in. The plug-in may report from any
// thread, so the record is guarded; readers poll it from the message thread.
class ParameterWatch : private juce::AudioProcessorParameter::Listener
{
public:
    struct Change
    {
        int index = -1;
        float value = 0.0f;
    };

    // Listens to every parameter of the instance until destroyed; the instance must
    // outlive the watch.
    explicit ParameterWatch (juce::AudioProcessor& instance);
    ~ParameterWatch() override;

    // Every change so far, oldest first.
    std::vector<Change> changes() const;

    // The changes since the previous call, oldest first.
    std::vector<Change> takeNew();

    // Whether a change of the parameter to a value within tolerance was reported.
    bool heard (int index, float value, float tolerance = 1.0e-4f) const;

    // The parameters whose gestures (a user's touch: begin or end of an edit) the
    // instance has reported so far, in order, one entry per begin and per end.
    std::vector<int> gestures() const;

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    juce::AudioProcessor& instance;
    mutable std::mutex lock;
    std::vector<Change> recorded;
    std::vector<int> gestured;
    size_t taken = 0;

    JUCE_DECLARE_NON_COPYABLE (ParameterWatch)
};
} // namespace quell::host
