#include "BroadcastReceiveSupport.h"

#include "device/StatePortListeners.h"
#include "platform/UdpSocket.h"

namespace broadcast_test
{
namespace
{
// The unit sends its state messages to this port, and the fixture's records name the same port for
// listening.
constexpr int statePort = 4100;

class BroadcastReceive : public BroadcastSocketTest
{
protected:
    void SetUp() override
    {
        BroadcastSocketTest::SetUp();
        // A fatal failure in the base set-up ends this one before any unit is started.
        if (HasFatalFailure())
            return;

        // Built only after the base set-up, since its constructor starts a device through the
        // fixture and waits until that device's first message has gone.
        unit.emplace (*this, "127.0.0.2", statePort);
        data.devicePort = statePort;
        data.SetIP ("127.0.0.2");
        // The first receive opens the port; nothing sent before it can arrive.
        ASSERT_EQ (broadcast.ReceiveDeviceMessage ("ignored"), "");
    }

    // Empty until SetUp runs; every test reaches the unit through it.
    std::optional<QuietUnit> unit;
};

TEST_F (BroadcastReceive, TakesWholeStateMessagesFromTheDeviceOnly)
{
    using emulator::StateFault;
    // One fault per row, with the length the first received text must have.
    struct Case
    {
        const char* what;
        StateFault fault;
        std::size_t expectedLength; // 0: nothing received
    } const cases[] = {
        { "a state message", StateFault::none, unit->Device().StateMessage().size() },
        { "2047 bytes are taken whole", StateFault::largest, 2047 },
        { "2048 bytes are discarded, not cut", StateFault::oversized, 0 },
        { "another sender", StateFault::wrongSender, 0 },
        { "silence", StateFault::silence, 0 },
    };

    for (const auto& c : cases)
    {
        // The fault shapes the next message the unit sends.
        unit->Device().SetStateFault (c.fault);
        // A silent unit sends nothing, so Send would wait and report false; only the clip is set,
        // and nothing may arrive.
        if (c.fault == StateFault::silence)
            unit->Device().SetClip (7);
        else
            ASSERT_TRUE (unit->Send (7)) << c.what;

        // Four 50 ms waits, so a case that expects nothing costs about 200 ms.
        const auto text = FirstMessage (broadcast, 4);
        EXPECT_EQ (text.size(), c.expectedLength) << c.what;
        if (c.fault == StateFault::none)
        {
            EXPECT_EQ (text, unit->Device().StateMessage());
        }
        // No later text may be waiting either: a dropped oversized datagram leaves nothing behind,
        // and the next case starts with an empty queue.
        EXPECT_TRUE (PendingClips (broadcast).empty()) << c.what;
    }
}

TEST_F (BroadcastReceive, MessagesWaitForTheirTakeAndOnlyTheNewestAreKept)
{
    // The listener hands each datagram to its inboxes in the order they joined, under one
    // lock, so once a probe that joined last holds the final message, the instance's
    // inbox has had every message offered.
    DeviceMessageInbox probe ([] { return std::string ("127.0.0.2"); });
    // The probe joins after the instance's inbox, which joined in SetUp's first receive; null
    // means no listener could be made.
    const auto probing = StatePortListeners::Shared().Listen (statePort, probe);
    ASSERT_NE (probing, nullptr);

    const int capacity = static_cast<int> (DeviceMessageInbox::capacity);
    // With a capacity of 4, clips 1 to 6 are sent and only 3, 4, 5 and 6 may remain.
    const int sent = capacity + 2;
    for (int clip = 1; clip <= sent; ++clip)
        ASSERT_TRUE (unit->Send (clip));
    ASSERT_TRUE (Eventually ([&] {
        // A zero timeout makes Take return at once; older clips are taken and dropped until the
        // last one shows.
        const auto text = probe.Take (std::chrono::milliseconds (0), nullptr);
        return text.has_value() && ClipOf (*text) == sent;
    }));

    std::vector<int> newest;
    for (int clip = sent - capacity + 1; clip <= sent; ++clip)
        newest.push_back (clip);
    EXPECT_EQ (PendingClips (broadcast), newest);
}

TEST_F (BroadcastReceive, AddressThatDiffersAsTextNeverMatches)
{
    ASSERT_TRUE (unit->Send (1));
    ASSERT_EQ (ClipOf (FirstMessage (broadcast)), 1);

    // Also what arrived before the address changed.
    ASSERT_TRUE (unit->Send (2));
    data.SetIP ("127.0.0.02");
    EXPECT_EQ (FirstMessage (broadcast, 2), "");
    ASSERT_TRUE (unit->Send (3));
    EXPECT_EQ (FirstMessage (broadcast, 2), "");
}

TEST_F (BroadcastReceive, NoPortReleasesItAndABusyPortGivesNothing)
{
    // Port 0 makes the next receive stop listening, which the bind below relies on.
    data.devicePort = 0;
    EXPECT_EQ (FirstMessage (broadcast, 2), "");

    UdpSocket holder;
    ASSERT_EQ (holder.Bind (statePort), UdpSocket::BindResult::ok) << "port 0 stops the listening";

    // Back on the state port while another socket holds it, the instance cannot listen, so clip 1
    // never reaches it.
    data.devicePort = statePort;
    ASSERT_TRUE (unit->Send (1));
    EXPECT_EQ (FirstMessage (broadcast, 2), "");
}
} // namespace
} // namespace broadcast_test
