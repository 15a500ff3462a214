#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/KnobRequestBuilder.h"

// The requests that wait for their turn to go to the device, oldest first, kept short.
// While the device is silent every send waits out its time-out, and requests pile up
// behind it; what the device finally gets must still leave every control at its newest
// value. So a knob request whose controls a newer one all sets again is dropped, and when
// too many still wait, the two oldest knob requests become one. Each control's newest
// value reaches the device in the order those values were set. Requests that are no knob
// requests are passed on as they came, and nothing moves across them.
// Not thread-safe: the owner holds the lock.
class KnobRequestBacklog
{
public:
    using Pairs = std::vector<KnobRequestBuilder::ControlValue>;

    static constexpr size_t maxWaiting = 4;

    // A knob text is read back into its pairs; any other text waits unchanged.
    void Add (std::string request);

    // Values that are no numbers are left out as the builder leaves them out; nothing
    // waits when none is left.
    void Add (const Pairs& pairs);

    std::optional<std::string> TakeOldest();

    bool OldestIsKnobRequest() const noexcept { return ! waiting.empty() && waiting.front().IsKnobRequest(); }

    void Clear() { waiting.clear(); }

    size_t Size() const noexcept { return waiting.size(); }

private:
    struct Request
    {
        std::string text;
        Pairs pairs; // empty for a request that is not a knob request
        bool IsKnobRequest() const noexcept { return ! pairs.empty(); }
    };

    void Append (Request request);
    void DropWhatIsSetAgainBy (const Request& newer);
    bool FoldOldestKnobPair();

    static bool SetsEveryControlOf (const Request& newer, const Request& older);
    static Request Fold (const Request& older, const Request& newer);

    std::deque<Request> waiting;
};
