/*
 * Keeps the requests waiting for the device in a deque, oldest first, and reshapes it on every
 * append. A new knob request first removes the older knob requests it sets again, back to the
 * newest non-knob request. It then merges the oldest two neighbouring knob requests while more
 * than maxWaiting wait. Knob requests carry their pairs, so a merge rebuilds its text from the
 * values as they were set. Other requests carry no pairs and stand as barriers that nothing is
 * dropped or merged across. TakeOldest hands out texts from the front.
 */
#include "core/KnobRequestBacklog.h"

#include <algorithm>
#include <cmath>
#include <utility>

void KnobRequestBacklog::Add (std::string request)
{
    // A text that ReadKnobRequest cannot write back gets no pairs, so it waits as a non-knob
    // request and is never dropped or folded.
    auto pairs = KnobRequestBuilder::ReadKnobRequest (request);
    Append ({ std::move (request), pairs ? std::move (*pairs) : Pairs {} });
}

void KnobRequestBacklog::Add (const Pairs& pairs)
{
    Pairs finite;
    std::copy_if (pairs.begin(), pairs.end(), std::back_inserter (finite),
                  [] (const auto& pair) { return std::isfinite (pair.value); });

    // Without this, a request with no finite value would wait with empty text and no pairs, and it
    // would act as a barrier.
    if (finite.empty())
        return;

    auto text = KnobRequestBuilder::KnobRequest (finite);
    Append ({ std::move (text), std::move (finite) });
}

std::optional<std::string> KnobRequestBacklog::TakeOldest()
{
    if (waiting.empty())
        return std::nullopt;

    auto text = std::move (waiting.front().text);
    waiting.pop_front();
    return text;
}

void KnobRequestBacklog::Append (Request request)
{
    if (request.IsKnobRequest())
        DropWhatIsSetAgainBy (request);

    waiting.push_back (std::move (request));

    // Stops at maxWaiting or when no two knob requests stand side by side, so with a non-knob
    // request between every pair the backlog can stay longer than maxWaiting.
    while (waiting.size() > maxWaiting && FoldOldestKnobPair())
    {
    }
}

void KnobRequestBacklog::DropWhatIsSetAgainBy (const Request& newer)
{
    // Only back to the newest request that is not a knob request: the device sees the
    // knob requests on either side of it in their own order.
    auto barrier = std::find_if (waiting.rbegin(), waiting.rend(),
                                 [] (const Request& request) { return ! request.IsKnobRequest(); })
                       .base();

    waiting.erase (std::remove_if (barrier, waiting.end(),
                                   [&] (const Request& older) { return SetsEveryControlOf (newer, older); }),
                   waiting.end());
}

bool KnobRequestBacklog::FoldOldestKnobPair()
{
    for (size_t i = 0; i + 1 < waiting.size(); ++i)
    {
        if (waiting[i].IsKnobRequest() && waiting[i + 1].IsKnobRequest())
        {
            waiting[i] = Fold (waiting[i], waiting[i + 1]);
            waiting.erase (waiting.begin() + static_cast<std::ptrdiff_t> (i) + 1);
            return true;
        }
    }
    return false;
}

bool KnobRequestBacklog::SetsEveryControlOf (const Request& newer, const Request& older)
{
    // For example, an older {3, 5} is covered by a newer {5, 3, 8} and dropped, while an older {3,
    // 9} is kept.
    return std::all_of (older.pairs.begin(), older.pairs.end(),
                        [&] (const auto& olderPair)
                        {
                            return std::any_of (newer.pairs.begin(), newer.pairs.end(),
                                                [&] (const auto& newerPair)
                                                { return newerPair.control == olderPair.control; });
                        });
}

KnobRequestBacklog::Request KnobRequestBacklog::Fold (const Request& older, const Request& newer)
{
    Pairs all = older.pairs;
    all.insert (all.end(), newer.pairs.begin(), newer.pairs.end());

    // Each control once, where it was last set: its newest value, and the newest values of
    // different controls in the order they were set.
    Pairs folded;
    // For example, an older {3:0.5, 5:1} and a newer {3:0.7} give 3:0.5, 5:1, 3:0.7, which folds
    // to 5:1, 3:0.7.
    for (auto pair = all.begin(); pair != all.end(); ++pair)
    {
        const auto setAgain = std::any_of (std::next (pair), all.end(),
                                           [&] (const auto& later) { return later.control == pair->control; });
        if (! setAgain)
            folded.push_back (*pair);
    }

    auto text = KnobRequestBuilder::KnobRequest (folded);
    return { std::move (text), std::move (folded) };
}
