/*
 * Start runs the decode on the worker and stores its result under the lock. Take joins the worker
 * first, so it never sees a half-stored picture, and falls back to decoding itself.
 */
#include "editor/PictureAhead.h"

#include <utility>

void PictureAhead::Start (Decode decode)
{
    worker.Start (
        [this, work = std::move (decode)]
        {
            auto image = work();
            const std::lock_guard<std::mutex> guard (lock);
            picture = std::move (image);
            decoded = true;
        });
}

juce::Image PictureAhead::Take (const Decode& decode)
{
    worker.Join();
    {
        const std::lock_guard<std::mutex> guard (lock);
        // The exchange leaves the member empty, so the image is handed over rather than kept
        // twice.
        if (decoded)
            return std::exchange (picture, {});
    }
    return decode();
}
