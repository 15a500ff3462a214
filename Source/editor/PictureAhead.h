#pragma once

#include <JuceHeader.h>

#include <functional>
#include <mutex>

#include "core/WorkerThread.h"

// One picture decoded on a thread of its own while its owner goes on with others, for a
// picture that would otherwise keep everything after it waiting. Take hands it over; the
// destructor joins the thread, after the decode under way.
class PictureAhead
{
public:
    using Decode = std::function<juce::Image()>;

    PictureAhead() = default;
    ~PictureAhead() { worker.Join(); }

    // Starts the decode; with no thread to be had, Take decodes instead. Once only.
    void Start (Decode decode);

    // The picture, once its decode has ended; decodes it here when none was started.
    // From one thread at a time.
    juce::Image Take (const Decode& decode);

    // Waits for a decode under way to end.
    void Join() { worker.Join(); }

private:
    WorkerThread worker;
    std::mutex lock;
    juce::Image picture;
    bool decoded = false;

    PictureAhead (const PictureAhead&) = delete;
    PictureAhead& operator= (const PictureAhead&) = delete;
};
