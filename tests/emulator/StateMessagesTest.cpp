/*
 * Checks the UDP state messages sent by the emulator: who receives them, when they are sent and
 * how they parse. A fixture receiver bound to every address on statePort plays the plug-in, and
 * requesting "/info" makes the requester the destination. The tests change the device through its
 * methods or an HTTP knob write, then read the next datagram with readings::ParseState. With
 * interval 0 they expect one message per change, and StateFault modes change the sender or the
 * size, or silence the device.
 */
#include "EmulatorTest.h"

using emulator::StateFault;
using namespace std::chrono_literals;

namespace
{
class StateMessagesTest : public EmulatorTest
{
protected:
    void SetUp() override
    {
        EmulatorTest::SetUp();
        if (HasFatalFailure())
            return;
        // Bound like the plug-in's receiver: every address, the port named in "/info".
        receiver = std::make_unique<loopback::UdpEndpoint> ("0.0.0.0", statePort);
        ASSERT_TRUE (receiver->IsOpen());
    }

    emulator::DeviceEmulator& StartDevice (int intervalMs)
    {
        auto config = QuietConfig();
        config.stateIntervalMs = intervalMs;
        auto& device = AddDevice (config);
        // EXPECT rather than ASSERT, because ASSERT only works in functions that return void.
        EXPECT_TRUE (device.Start()) << device.LastError();
        return device;
    }

    // Asks for "/info" as the plug-in does, which names the receiver, and drops what came so far.
    void Connect()
    {
        ASSERT_TRUE (loopback::GetUntilClose (deviceAddress, "/info"));
        // Keeps reading with 200 ms waits until one passes empty, so the next message read comes
        // from the test's own change.
        while (receiver->Receive (200ms))
        {
        }
    }

    // Allows 3 s for each message, well above the intervals these tests use.
    std::optional<loopback::Datagram> Next() { return receiver->Receive (3000ms); }

    std::unique_ptr<loopback::UdpEndpoint> receiver;
};

TEST_F (StateMessagesTest, PeriodicMessagesGoFromTheDeviceToTheInfoRequester)
{
    auto& device = StartDevice (20);
    // Before any "/info" request the device has no destination, so nothing may arrive within 300
    // ms even at a 20 ms interval.
    EXPECT_FALSE (receiver->Receive (300ms)) << "nobody asked for \"/info\" yet";

    ASSERT_TRUE (loopback::GetUntilClose (deviceAddress, "/info"));
    for (int count = 0; count < 5; ++count)
    {
        const auto message = Next();
        ASSERT_TRUE (message) << "message " << count;
        EXPECT_EQ (message->sender, deviceAddress);
        EXPECT_EQ (message->text, device.StateMessage());
        // Ordinary messages stay below 2048 bytes, the size the oversized mode reaches.
        EXPECT_LT (message->text.size(), 2048u);
    }
    // The sender counts a message once it is out, which may be after it has arrived here.
    EXPECT_TRUE (Eventually ([&] { return device.StateMessagesSent() >= 5; })) << device.StateMessagesSent();
}

TEST_F (StateMessagesTest, EveryChangeIsSentAtOnceInParseableForm)
{
    auto& device = StartDevice (0);
    Connect();

    device.TurnOnPanel (8, -30);
    auto message = Next();
    ASSERT_TRUE (message);
    auto state = readings::ParseState (message->text);
    EXPECT_EQ (state.records[8][0], -30);
    EXPECT_EQ (state.records[8][4], 1) << "turned on the panel";

    ASSERT_TRUE (loopback::GetOneReceive (deviceAddress, "/knob?8/-12.5"));
    message = Next();
    ASSERT_TRUE (message);
    state = readings::ParseState (message->text);
    // The knob write of -12.5 reads back as -12, since ParseState keeps only the integer part
    // through atoi.
    EXPECT_EQ (state.records[8][0], -12);
    EXPECT_EQ (state.records[8][4], 0) << "a write clears the mark";

    device.SetComp (-3000, 0);
    message = Next();
    // SetComp sends its own message, which is consumed here so the next one comes from the clip
    // change; that later message carries both comp values and the clip.
    ASSERT_TRUE (message);
    device.SetClip (2);
    message = Next();
    ASSERT_TRUE (message);
    state = readings::ParseState (message->text);
    EXPECT_EQ (state.compFirst, -3000.0f);
    EXPECT_EQ (state.compSecond, 0.0f);
    EXPECT_EQ (state.clip, 2);

    device.SetControl (13, { 5, 10, -10, 3, 0 });
    message = Next();
    ASSERT_TRUE (message);
    EXPECT_EQ (readings::ParseState (message->text).records[13], (std::array<int, 5> { 5, 10, -10, 3, 0 }));
}

TEST_F (StateMessagesTest, StateFaultsChangeSenderSizeOrSilenceTheDevice)
{
    auto& device = StartDevice (0);
    Connect();

    device.SetStateFault (StateFault::silence);
    device.SetClip (1);
    // While silenced, the clip change must produce nothing within 300 ms.
    EXPECT_FALSE (receiver->Receive (300ms));

    device.SetStateFault (StateFault::wrongSender);
    device.SetClip (2);
    auto message = Next();
    ASSERT_TRUE (message);
    // With wrongSender the datagram comes from the configured wrongSenderAddress instead of
    // deviceAddress.
    EXPECT_EQ (message->sender, device.Config().wrongSenderAddress);

    device.SetStateFault (StateFault::oversized);
    device.SetClip (3);
    message = Next();
    ASSERT_TRUE (message);
    // Oversized gives exactly 2048 bytes from the usual sender. Largest, below, gives 2047 bytes
    // and must still parse to the clip just set.
    EXPECT_EQ (message->text.size(), 2048u);
    EXPECT_EQ (message->sender, deviceAddress);

    device.SetStateFault (StateFault::largest);
    device.SetClip (4);
    message = Next();
    ASSERT_TRUE (message);
    EXPECT_EQ (message->text.size(), 2047u);
    EXPECT_EQ (readings::ParseState (message->text).clip, 4);
}

TEST_F (StateMessagesTest, AStateDestinationCanBeGivenWithoutInfo)
{
    auto& device = StartDevice (0);
    device.SetClip (5);
    device.SetStateDestination ("127.0.0.1");
    const auto message = Next();
    ASSERT_TRUE (message);
    EXPECT_EQ (readings::ParseState (message->text).clip, 5);
}
} // namespace
