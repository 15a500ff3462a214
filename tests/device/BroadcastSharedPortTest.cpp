/*
 * Tests several Broadcast instances listening on one state port through the shared
 * StatePortListeners. Each Instance owns its own settings, records and Broadcast, and Listening
 * makes the first receive that joins it to its port. The cases check that messages are split by
 * sender address with a copy for every instance of a unit, that the port stays bound until its
 * last listener leaves, and that one instance leaving does not disturb another waiting. PortIsFree
 * tells whether a port is still held by trying to bind it.
 */
#include "BroadcastReceiveSupport.h"

#include "device/StatePortListeners.h"
#include "platform/UdpSocket.h"

namespace broadcast_test
{
namespace
{
constexpr int sharedPort = 4100;
constexpr int otherPort = 4101;

// One plug-in instance as the processor makes it: its own records and its own receiver.
struct Instance
{
    // The records name the unit's address and port before the Broadcast first receives.
    Instance (const GlobalSettings& settings, const std::string& deviceIp, int port)
    {
        data.SetIP (deviceIp);
        data.devicePort = port;
    }

    // Declared in this order so data is built from settings and broadcast from both.
    GlobalSettings settings;
    GlobalData data { settings };
    Broadcast broadcast { settings.GetDeviceShortName(), &data };
};

bool PortIsFree (int port)
{
    UdpSocket probe;
    // Binding succeeds only when no listener still holds the port.
    return probe.Bind (port) == UdpSocket::BindResult::ok;
}

class BroadcastSharedPort : public BroadcastSocketTest
{
protected:
    std::unique_ptr<Instance> Listening (const std::string& deviceIp, int port = sharedPort)
    {
        auto instance = std::make_unique<Instance> (settings, deviceIp, port);
        // This first receive returns nothing and joins the port; the instance listens until it is
        // reset.
        EXPECT_EQ (instance->broadcast.ReceiveDeviceMessage ("ignored"), "");
        return instance;
    }
};

// Two units of one model name the same port; a third instance shares unit A with the first.
TEST_F (BroadcastSharedPort, EveryInstanceGetsEveryMessageOfItsUnitAndNoneOfAnother)
{
    QuietUnit unitA (*this, "127.0.0.2", sharedPort);
    QuietUnit unitB (*this, "127.0.0.3", sharedPort);
    auto onA = Listening ("127.0.0.2");
    auto onB = Listening ("127.0.0.3");
    auto alsoOnA = Listening ("127.0.0.2");

    for (int round = 1; round <= 5; ++round)
    {
        SCOPED_TRACE (round);
        ASSERT_TRUE (unitA.Send (round));
        ASSERT_TRUE (unitB.Send (100 + round));

        // One message per unit per round: both instances on unit A take the same clip, and B's
        // clip reaches only onB.
        EXPECT_EQ (PendingClips (onA->broadcast), std::vector<int> { round });
        EXPECT_EQ (PendingClips (onB->broadcast), std::vector<int> { 100 + round });
        EXPECT_EQ (PendingClips (alsoOnA->broadcast), std::vector<int> { round });
    }
}

TEST_F (BroadcastSharedPort, PortClosesWhenItsLastInstanceStopsListening)
{
    QuietUnit unitA (*this, "127.0.0.2", sharedPort);
    QuietUnit unitC (*this, "127.0.0.4", otherPort);
    auto first = Listening ("127.0.0.2");
    auto second = Listening ("127.0.0.2");
    ASSERT_TRUE (StatePortListeners::Shared().IsListening (sharedPort));

    // One of two listeners leaves, so the port must stay bound.
    first.reset();
    EXPECT_FALSE (PortIsFree (sharedPort)) << "the second instance still listens";

    // The device of the second instance now names another port: it moves there.
    second->data.SetIP ("127.0.0.4");
    second->data.devicePort = otherPort;
    // The next receive moves to the new port; as the last listener of the shared port it releases
    // that port.
    EXPECT_EQ (second->broadcast.ReceiveDeviceMessage ("ignored"), "");
    EXPECT_TRUE (PortIsFree (sharedPort));
    EXPECT_FALSE (StatePortListeners::Shared().IsListening (sharedPort));
    ASSERT_TRUE (unitC.Send (9));
    EXPECT_EQ (ClipOf (FirstMessage (second->broadcast)), 9);

    // Destroying the last listener of the other port releases it too.
    second.reset();
    EXPECT_TRUE (PortIsFree (otherPort));
    EXPECT_FALSE (StatePortListeners::Shared().IsListening (otherPort));
}

TEST_F (BroadcastSharedPort, InstanceGoingAwayDoesNotDisturbAnotherThatWaits)
{
    QuietUnit unitA (*this, "127.0.0.2", sharedPort);
    auto waiting = Listening ("127.0.0.2");
    auto leaving = Listening ("127.0.0.2");

    // Up to 200 waits of 50 ms, about 10 seconds, within the 20-second bound below.
    auto received = std::async (std::launch::async, [&] { return FirstMessage (waiting->broadcast, 200); });
    // Gives the receive time to start waiting; it takes 50 ms waits one after another anyway.
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    // The other listener on the port leaves while this receive is still waiting.
    leaving.reset();
    ASSERT_TRUE (unitA.Send (5));

    ASSERT_EQ (received.wait_for (std::chrono::seconds (20)), std::future_status::ready);
    EXPECT_EQ (ClipOf (received.get()), 5);
    // The waiting instance still holds the port.
    EXPECT_FALSE (PortIsFree (sharedPort));
}

} // namespace
} // namespace broadcast_test
