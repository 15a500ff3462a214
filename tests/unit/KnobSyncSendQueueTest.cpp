#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "core/KnobRequestBacklog.h"
#include "core/KnobRequestBuilder.h"
#include "core/KnobSendQueue.h"

namespace
{
using Pairs = KnobRequestBacklog::Pairs;
using Request = std::variant<std::string, Pairs>; // text-only push or pairs push

std::vector<std::string> Drain (KnobRequestBacklog& backlog)
{
    std::vector<std::string> texts;
    while (auto text = backlog.TakeOldest())
        texts.push_back (std::move (*text));
    return texts;
}

void Add (KnobRequestBacklog& backlog, const Request& request)
{
    std::visit ([&] (const auto& r) { backlog.Add (r); }, request);
}

// Each control at its last write, in the order of those last writes: what the device holds
// and the order in which it reached its final values. Values are read as the device reads
// them, so the first value keeps its digits and the others are whole numbers.
std::vector<std::pair<int, std::string>> FinalWrites (const std::vector<std::string>& texts)
{
    std::vector<std::pair<int, std::string>> writes;
    for (const auto& text : texts)
    {
        std::istringstream fields (text.substr (text.find ('?') + 1));
        std::string control, value;
        while (std::getline (fields, control, '/') && std::getline (fields, value, '/'))
            writes.emplace_back (std::stoi (control), value);
    }

    std::vector<std::pair<int, std::string>> finals;
    for (size_t i = 0; i < writes.size(); ++i)
    {
        bool setAgain = false;
        for (size_t j = i + 1; j < writes.size(); ++j)
            setAgain = setAgain || writes[j].first == writes[i].first;
        if (! setAgain)
            finals.push_back (writes[i]);
    }
    return finals;
}

std::string TextOf (const Request& request)
{
    if (const auto* text = std::get_if<std::string> (&request))
        return *text;
    return KnobRequestBuilder::KnobRequest (std::get<Pairs> (request));
}

// Requests of one to four whole-number values on a few controls, so that they often set
// the same controls again; whole numbers read the same wherever they stand in a request.
std::vector<Request> RandomKnobRequests (std::uint32_t seed, int count)
{
    std::mt19937 random (seed);
    std::vector<Request> requests;
    for (int i = 0; i < count; ++i)
    {
        Pairs pairs;
        const auto size = 1 + random() % 4;
        for (unsigned p = 0; p < size; ++p)
            pairs.push_back ({ static_cast<int> (random() % 7), static_cast<float> (random() % 256) });

        if (random() % 2 == 0)
            requests.emplace_back (KnobRequestBuilder::KnobRequest (pairs));
        else
            requests.emplace_back (pairs);
    }
    return requests;
}

std::vector<std::string> TextsOf (const std::vector<Request>& requests)
{
    std::vector<std::string> texts;
    for (const auto& request : requests)
        texts.push_back (TextOf (request));
    return texts;
}

//==============================================================================
TEST (KnobSyncBacklog, DropsFoldsAndKeepsRequestsAsTheyWereWritten)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    const Pairs c1 { { 1, 1.0f } }, c2 { { 2, 2.0f } }, c3 { { 3, 3.0f } }, c4 { { 4, 4.0f } }, c5 { { 5, 5.0f } };
    struct Case
    {
        const char* name;
        std::vector<Request> added;
        std::vector<std::string> sent;
    };
    const std::vector<Case> cases {
        { "a newer request for the same control drops the older one",
          { Pairs { { 3, 1.0f } }, Pairs { { 2, 5.0f } }, Pairs { { 3, 2.0f } } },
          { "/knob?2/5", "/knob?3/2" } },
        { "an older request with a control the newer one lacks stays",
          { Pairs { { 3, 1.0f }, { 2, 5.0f } }, Pairs { { 3, 2.0f } } },
          { "/knob?3/1/2/5", "/knob?3/2" } },
        { "one request that sets every control again drops all the older ones",
          { Pairs { { 3, 1.0f }, { 2, 5.0f } }, Pairs { { 3, 2.0f } },
            Pairs { { 2, 6.0f }, { 4, 1.0f }, { 3, 3.0f } } },
          { "/knob?2/6/4/1/3/3" } },
        { "texts are read back and dropped the same way",
          { std::string ("/knob?3/1/2/5"), std::string ("/knob?2/7/3/0") },
          { "/knob?2/7/3/0" } },
        { "four may wait; a fifth folds the two oldest into one",
          { c1, c2, c3, c4, c5 },
          { "/knob?1/1/2/2", "/knob?3/3", "/knob?4/4", "/knob?5/5" } },
        { "a folded control appears once, at its newest value, where it was last set",
          { Pairs { { 1, 1.0f }, { 2, 2.0f } }, Pairs { { 1, 9.0f } }, c3, c4, c5 },
          { "/knob?2/2/1/9", "/knob?3/3", "/knob?4/4", "/knob?5/5" } },
        { "a folded request writes its first value in full and truncates the others",
          { Pairs { { 2, 33.333336f }, { 3, -5.75f } }, Pairs { { 4, 7.9f } }, c1, c5, Pairs { { 6, 6.0f } } },
          { "/knob?2/33.3333/3/-5/4/7", "/knob?1/1", "/knob?5/5", "/knob?6/6" } },
        { "a value that moves to the front of a fold is written as a first value",
          { Pairs { { 1, 1.0f }, { 2, 33.333336f } }, Pairs { { 1, 2.0f } }, c3, c4, c5 },
          { "/knob?2/33.3333/1/2", "/knob?3/3", "/knob?4/4", "/knob?5/5" } },
        { "a control written twice in one request folds to its later value",
          { std::string ("/knob?10/15/10/16"), c1, c2, c3, c4 },
          { "/knob?10/16/1/1", "/knob?2/2", "/knob?3/3", "/knob?4/4" } },
        { "other requests are neither dropped nor folded, and nothing moves across them",
          { Pairs { { 3, 1.0f } }, std::string ("/balance?1.5"), Pairs { { 3, 2.0f } }, std::string ("/balance?1.5") },
          { "/knob?3/1", "/balance?1.5", "/knob?3/2", "/balance?1.5" } },
        { "a fold takes the oldest knob requests that stand side by side",
          { c1, std::string ("/balance?1"), c2, c3, c4 },
          { "/knob?1/1", "/balance?1", "/knob?2/2/3/3", "/knob?4/4" } },
        { "without two knob requests side by side, nothing folds",
          { c1, std::string ("/balance?1"), c2, std::string ("/balance?2"), c3 },
          { "/knob?1/1", "/balance?1", "/knob?2/2", "/balance?2", "/knob?3/3" } },
        { "a knob text the builder would not write is passed on as it came",
          { std::string ("/knob?3/1/2/5.5"), Pairs { { 3, 2.0f }, { 2, 6.0f } } },
          { "/knob?3/1/2/5.5", "/knob?3/2/2/6" } },
        { "values that are no numbers are left out; with none left, nothing waits",
          { Pairs { { 3, nan } }, Pairs { { 3, nan }, { 2, 50.0f } }, Pairs {} },
          { "/knob?2/50" } },
    };

    for (const auto& c : cases)
    {
        KnobRequestBacklog backlog;
        for (const auto& request : c.added)
            Add (backlog, request);
        EXPECT_EQ (Drain (backlog), c.sent) << c.name;
    }
}

// Whatever is dropped or folded, each control's newest value reaches the device, and the
// newest values of different controls arrive in the order they were set.
TEST (KnobSyncBacklog, TheDeviceEndsWhereEveryRequestWouldHaveLeftIt)
{
    for (std::uint32_t seed = 1; seed <= 200; ++seed)
    {
        const auto requests = RandomKnobRequests (seed, 1 + static_cast<int> (seed % 40));

        KnobRequestBacklog backlog;
        std::vector<std::string> sent;
        std::mt19937 turns (seed);
        for (const auto& request : requests)
        {
            Add (backlog, request);
            ASSERT_LE (backlog.Size(), KnobRequestBacklog::maxWaiting) << "seed " << seed;
            if (turns() % 5 == 0) // now and then the device takes one
                sent.push_back (*backlog.TakeOldest());
        }
        for (auto& text : Drain (backlog))
            sent.push_back (std::move (text));

        EXPECT_EQ (FinalWrites (sent), FinalWrites (TextsOf (requests))) << "seed " << seed;
    }
}

//==============================================================================
// A device link that records what reaches it and can be held, so a send stays on its way
// for as long as the test wants.
class FakeLink
{
public:
    void Send (const std::string& request)
    {
        std::unique_lock<std::mutex> guard (lock);
        sent.push_back (request);
        changed.notify_all();
        changed.wait (guard, [this] { return ! holding; });
    }

    void Hold()
    {
        const std::lock_guard<std::mutex> guard (lock);
        holding = true;
    }

    void Release()
    {
        const std::lock_guard<std::mutex> guard (lock);
        holding = false;
        changed.notify_all();
    }

    bool WaitUntilSent (size_t count)
    {
        std::unique_lock<std::mutex> guard (lock);
        return changed.wait_for (guard, std::chrono::seconds (10), [&] { return sent.size() >= count; });
    }

    std::vector<std::string> Sent() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return sent;
    }

private:
    mutable std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> sent;
    bool holding = false;
};

class KnobSyncSendQueue : public testing::Test
{
protected:
    // Pumps as the owner's timer would, as a worker that was just ending leaves a late
    // request waiting for the next pass.
    bool WaitUntilIdle()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (! queue.IsIdle())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            queue.Pump();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return true;
    }

    // The first request goes out and stays on its way until the test releases the link.
    void HoldFirstSend (const std::string& first)
    {
        link.Hold();
        queue.Push (first);
        ASSERT_TRUE (link.WaitUntilSent (1));
    }

    void TearDown() override
    {
        link.Release();
        queue.Stop();
    }

    FakeLink link;
    KnobSendQueue queue { [this] (const std::string& request) { link.Send (request); } };
};

TEST_F (KnobSyncSendQueue, RequestsPushedWhileOneIsOnItsWayFollowItSupersededAndFolded)
{
    HoldFirstSend ("/knob?3/1");

    queue.Push (Pairs { { 2, 5.0f } });
    queue.Push ("/knob?3/2");
    queue.Push (Pairs { { 2, 6.0f }, { 4, 1.0f } }); // sets 2 again: the first of these is dropped
    queue.Push ("/balance?1.5");
    queue.Push (Pairs { { 5, 1.0f } });
    queue.Push (Pairs { { 6, 1.0f } }); // a fifth waits: the two oldest fold
    EXPECT_EQ (queue.WaitingCount(), 4u);

    link.Release();
    ASSERT_TRUE (WaitUntilIdle());
    EXPECT_EQ (link.Sent(), (std::vector<std::string> { "/knob?3/1", "/knob?3/2/2/6/4/1", "/balance?1.5", "/knob?5/1",
                                                        "/knob?6/1" }));
}

TEST_F (KnobSyncSendQueue, ClearLetsTheRequestOnItsWayFinishAndNothingThatWaited)
{
    HoldFirstSend ("/knob?3/1");
    queue.Push ("/knob?3/2");
    queue.Push (Pairs { { 2, 5.0f } });

    queue.Clear();
    EXPECT_EQ (queue.WaitingCount(), 0u);
    link.Release();
    ASSERT_TRUE (WaitUntilIdle());
    EXPECT_EQ (link.Sent(), std::vector<std::string> { "/knob?3/1" });

    // The link is back: what is built now goes out.
    queue.Push ("/knob?3/4");
    ASSERT_TRUE (WaitUntilIdle());
    EXPECT_EQ (link.Sent(), (std::vector<std::string> { "/knob?3/1", "/knob?3/4" }));
}

TEST_F (KnobSyncSendQueue, StopWaitsForTheRequestOnItsWayAndSendsNothingMore)
{
    HoldFirstSend ("/knob?3/1");
    queue.Push ("/knob?3/2");
    queue.Push ("/knob?2/2");

    std::thread stopper ([this] { queue.Stop(); });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (queue.WaitingCount() > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    link.Release();
    stopper.join();

    queue.Push ("/knob?3/3");
    queue.Pump();
    EXPECT_TRUE (queue.IsIdle());
    EXPECT_EQ (link.Sent(), std::vector<std::string> { "/knob?3/1" });
}

// Pushes race the worker taking requests; whatever it took when, the device ends right.
TEST_F (KnobSyncSendQueue, PushesWhileTheWorkerSendsLeaveTheDeviceAtTheNewestValues)
{
    const auto requests = RandomKnobRequests (7, 2000);
    for (const auto& request : requests)
    {
        std::visit ([&] (const auto& r) { queue.Push (r); }, request);
        ASSERT_LE (queue.WaitingCount(), KnobRequestBacklog::maxWaiting);
    }
    ASSERT_TRUE (WaitUntilIdle());
    EXPECT_EQ (FinalWrites (link.Sent()), FinalWrites (TextsOf (requests)));
}
} // namespace

// However late the worker gets to a knob request, and however long the previous one took on
// its way, it leaves at least the gap after that one's send ended; what comes meanwhile for the
// same controls replaces it, so the newest value leaves when the gap is over. Other requests
// do not wait.
TEST (KnobSyncSendQueueGap, KnobRequestsLeaveTheGapApartWithTheNewestValues)
{
    using Clock = std::chrono::steady_clock;
    // Longer than the product's gap, so that the pushes below surely fall inside it even on a
    // machine busy with other work.
    const auto gap = std::chrono::milliseconds (1000);
    // The first send is held up on its way for a good part of the gap, as a stalled thread
    // or a slow network may hold it.
    const auto firstSendTakes = std::chrono::milliseconds (400);
    struct Send
    {
        std::string request;
        Clock::time_point began, ended;
    };
    std::mutex lock;
    std::vector<Send> sent;
    KnobSendQueue queue (
        [&] (const std::string& request)
        {
            const auto began = Clock::now();
            {
                const std::lock_guard<std::mutex> guard (lock);
                sent.push_back ({ request, began, began });
            }
            if (request == "/knob?3/1")
                std::this_thread::sleep_for (firstSendTakes);
            const std::lock_guard<std::mutex> guard (lock);
            sent.back().ended = Clock::now();
        },
        gap);

    queue.Push ("/knob?3/1");
    const auto firstBegan = [&]
    {
        const std::lock_guard<std::mutex> guard (lock);
        return ! sent.empty();
    };
    for (const auto start = Clock::now(); ! firstBegan() && Clock::now() - start < std::chrono::seconds (10);)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    queue.Push ("/knob?3/2");
    queue.Push ("/knob?3/3");
    queue.Push ("/balance?1.5");

    const auto end = Clock::now() + std::chrono::seconds (10);
    while (! queue.IsIdle() && Clock::now() < end)
    {
        queue.Pump();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    queue.Stop();

    const std::lock_guard<std::mutex> guard (lock);
    ASSERT_EQ (sent.size(), 3u);
    EXPECT_EQ (sent[0].request, "/knob?3/1");
    EXPECT_EQ (sent[1].request, "/knob?3/3");
    EXPECT_EQ (sent[2].request, "/balance?1.5");
    EXPECT_GE (std::chrono::duration_cast<std::chrono::milliseconds> (sent[1].began - sent[0].ended).count(),
               gap.count());
}
