#include "BroadcastTestSupport.h"

#include "platform/UdpSocket.h"

namespace broadcast_test
{
namespace
{
constexpr int statePort = 4100;

// The device sends a state message every 20 ms to 127.0.0.1, so every 50 ms receive
// window sees one.
class BroadcastReceive : public BroadcastSocketTest
{
protected:
    void SetUp() override
    {
        BroadcastSocketTest::SetUp();
        if (HasFatalFailure())
            return;

        emulator::DeviceConfig config;
        config.address = "127.0.0.2";
        config.statePort = statePort;
        config.stateIntervalMs = 20;
        device = &StartDevice (config);
        device->SetStateDestination ("127.0.0.1");

        data.devicePort = statePort;
        data.SetIP ("127.0.0.2");
    }

    // The first text received within a number of 50 ms windows; empty when all were empty.
    std::string FirstMessage (int windows = 20)
    {
        for (int i = 0; i < windows; ++i)
        {
            auto text = broadcast.ReceiveDeviceMessage ("ignored");
            if (! text.empty())
                return text;
        }
        return {};
    }

    emulator::DeviceEmulator* device = nullptr;
};

TEST_F (BroadcastReceive, TakesWholeStateMessagesFromTheDeviceOnly)
{
    using emulator::StateFault;
    struct Case
    {
        const char* what;
        StateFault fault;
        std::size_t expectedLength; // 0: nothing received
    } const cases[] = {
        { "a state message", StateFault::none, device->StateMessage().size() },
        { "2047 bytes are taken whole", StateFault::largest, 2047 },
        { "2048 bytes are discarded, not cut", StateFault::oversized, 0 },
        { "another sender", StateFault::wrongSender, 0 },
        { "silence", StateFault::silence, 0 },
    };

    for (const auto& c : cases)
    {
        device->SetStateFault (c.fault);
        // A message already formed under the previous case may still be on its way: the
        // second message counted from here was formed under this one.
        const int changedAt = device->StateMessagesSent();
        if (c.fault == StateFault::silence)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        else
            ASSERT_TRUE (Eventually ([&] { return device->StateMessagesSent() >= changedAt + 2; })) << c.what;

        const int sentBefore = device->StateMessagesSent();
        const auto text = FirstMessage();
        EXPECT_EQ (text.size(), c.expectedLength) << c.what;
        if (c.fault == StateFault::none)
        {
            EXPECT_EQ (text, device->StateMessage());
        }
        if (c.fault != StateFault::silence)
        {
            EXPECT_TRUE (Eventually ([&] { return device->StateMessagesSent() > sentBefore; }))
                << c.what << ": the device sent nothing";
        }
    }
}

TEST_F (BroadcastReceive, AddressThatDiffersAsTextNeverMatches)
{
    ASSERT_FALSE (FirstMessage().empty());

    data.SetIP ("127.0.0.02");
    EXPECT_EQ (FirstMessage(), "");
}

TEST_F (BroadcastReceive, NoPortOrABusyPortGivesNothing)
{
    ASSERT_FALSE (FirstMessage().empty());

    data.devicePort = 0;
    EXPECT_EQ (FirstMessage(), "");

    data.devicePort = statePort;
    UdpSocket holder;
    ASSERT_EQ (holder.Bind (statePort), UdpSocket::BindResult::ok);
    EXPECT_EQ (FirstMessage(), "");
}
} // namespace
} // namespace broadcast_test
