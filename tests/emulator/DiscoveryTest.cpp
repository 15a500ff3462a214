/*
 * Checks the emulated device's UDP discovery. A test socket bound to port 4028 sends greetings to
 * port 4029 and receives the JSON replies that carry the serial. The fixture opens that socket in
 * SetUp, and StartDevice configures and starts devices that the base fixture keeps alive for the
 * whole test. Replies drains datagrams until a quiet gap, and RepliesFrom counts them per sender
 * so that devices from other test programs do not distort the counts. The tests cover exact
 * greeting matching, broadcasts limited to their own network, injected reply faults, a late reply
 * and outgoing floods.
 */
#include "EmulatorTest.h"
#include "VethPair.h"

#include <map>

using emulator::DiscoveryFault;
using namespace std::chrono_literals;

namespace
{
// Only this exact byte sequence is answered. Near misses, including one with a trailing NUL, get
// no reply but are still recorded by the device.
const std::string greeting = "Ciao Mac ist hier";
constexpr int greetingPort = 4029;

class DiscoveryTest : public EmulatorTest
{
protected:
    void SetUp() override
    {
        EmulatorTest::SetUp();
        // If the base SetUp failed fatally, for example because the private network is missing,
        // the listening socket is never opened.
        if (HasFatalFailure())
            return;
        // Where the plug-in's discovery listens for replies.
        pluginSide = std::make_unique<loopback::UdpEndpoint> ("0.0.0.0", 4028);
        ASSERT_TRUE (pluginSide->IsOpen());
    }

    emulator::DeviceEmulator& StartDevice (const std::string& address, const std::string& serial = "QM00012345")
    {
        auto config = QuietConfig (address);
        config.serial = serial;
        auto& device = AddDevice (config);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a reference. The failure is logged and the test goes on.
        EXPECT_TRUE (device.Start()) << device.LastError();
        return device;
    }

    // Every datagram until none came for the quiet time.
    std::vector<loopback::Datagram> Replies (std::chrono::milliseconds quiet = 500ms)
    {
        std::vector<loopback::Datagram> replies;
        // Each Receive waits up to quiet, so the call returns at least one quiet period after the
        // last datagram. A stream with shorter gaps would keep it looping.
        while (auto datagram = pluginSide->Receive (quiet))
            replies.push_back (*datagram);
        return replies;
    }

    // Replies per sender, counting only the given senders (other test programs may run devices too).
    std::map<std::string, int> RepliesFrom (const std::vector<std::string>& senders)
    {
        // A sender that sent nothing has no entry in the map, so callers use count or operator[]
        // to read it as zero.
        std::map<std::string, int> counts;
        for (const auto& reply : Replies())
            if (std::find (senders.begin(), senders.end(), reply.sender) != senders.end())
                ++counts[reply.sender];
        return counts;
    }

    std::unique_ptr<loopback::UdpEndpoint> pluginSide;
};

TEST_F (DiscoveryTest, AnswersTheGreetingOnceFromItsOwnAddressWithTheSerialInQuotes)
{
    auto& device = StartDevice (deviceAddress);
    ASSERT_TRUE (pluginSide->SendTo (greeting, deviceAddress, greetingPort));

    const auto replies = Replies();
    ASSERT_EQ (replies.size(), 1u);
    EXPECT_EQ (replies[0].sender, deviceAddress);
    EXPECT_EQ (replies[0].text, "{\"serial\":\"QM00012345\",\"type\":\"QUELLM\"}");
    EXPECT_EQ (readings::DiscoverySerial (replies[0].text, "QUELLM"), "QM00012345");
    EXPECT_EQ (device.Greetings(), std::vector<std::string> { greeting });
}

TEST_F (DiscoveryTest, ABroadcastGreetingReachesEachOfTenDevicesOnce)
{
    std::vector<std::string> addresses;
    for (int number = 2; number <= 11; ++number)
    {
        addresses.push_back ("127.0.1." + std::to_string (number));
        // Serials run from QM00000012 for address .2 to QM00000021 for .11, so each of the ten
        // devices has its own serial.
        StartDevice (addresses.back(), "QM000000" + std::to_string (number + 10));
    }
    ASSERT_TRUE (pluginSide->SendTo (greeting, "127.255.255.255", greetingPort));

    const auto counts = RepliesFrom (addresses);
    for (const auto& address : addresses)
        EXPECT_EQ (counts.count (address) ? counts.at (address) : 0, 1) << address;
}

TEST_F (DiscoveryTest, OnlyTheExactGreetingIsAnsweredButEveryDatagramIsRecorded)
{
    auto& device = StartDevice (deviceAddress);
    // The string built with an explicit length of 18 keeps its trailing NUL. The others are one
    // character short, lowercase, one character longer, and empty.
    const std::vector<std::string> others { std::string ("Ciao Mac ist hier\0", 18), "Ciao Mac ist hie",
                                            "ciao mac ist hier", "Ciao Mac ist hier!", "" };
    for (const auto& text : others)
        ASSERT_TRUE (pluginSide->SendTo (text, deviceAddress, greetingPort));

    EXPECT_TRUE (Replies().empty());
    // Greetings are recorded asynchronously, so the test waits for all five before comparing them
    // in order.
    EXPECT_TRUE (Eventually ([&] { return device.Greetings().size() == others.size(); }));
    EXPECT_EQ (device.Greetings(), others);
}

TEST_F (DiscoveryTest, GreetingsForAnotherAddressAreNeitherAnsweredNorRecorded)
{
    auto& device = StartDevice (deviceAddress);
    // No device holds this address, so the greeting lands on the shared wildcard socket.
    ASSERT_TRUE (pluginSide->SendTo (greeting, "127.0.1.99", greetingPort));

    // The device must neither answer nor record a greeting sent to an address it does not hold.
    EXPECT_TRUE (RepliesFrom ({ deviceAddress }).empty());
    EXPECT_TRUE (device.Greetings().empty());
}

TEST_F (DiscoveryTest, BroadcastsOfAVethNetworkReachOnlyTheDeviceOnThatNetwork)
{
    VethPair veth;
    if (! veth.Available())
        GTEST_SKIP() << veth.Why();
    const auto vethDevice = veth.Config().secondAddress;
    StartDevice (vethDevice, "QM00000078");
    StartDevice (deviceAddress);

    // A greeting to the veth network's broadcast address may be answered more than once by the
    // veth device, hence GE, but must never reach the loopback device.
    ASSERT_TRUE (pluginSide->SendTo (greeting, "10.78.0.255", greetingPort));
    auto counts = RepliesFrom ({ vethDevice, deviceAddress });
    EXPECT_GE (counts[vethDevice], 1);
    EXPECT_EQ (counts[deviceAddress], 0);

    ASSERT_TRUE (pluginSide->SendTo (greeting, "127.255.255.255", greetingPort));
    counts = RepliesFrom ({ vethDevice, deviceAddress });
    // The reverse also holds: the loopback broadcast reaches only the loopback device.
    EXPECT_EQ (counts[vethDevice], 0);
    EXPECT_EQ (counts[deviceAddress], 1);
}

TEST_F (DiscoveryTest, ReplyFaultsChangeWhatTheDiscoveryGets)
{
    auto& device = StartDevice (deviceAddress);
    struct Case
    {
        DiscoveryFault fault;
        std::size_t replies;
        bool accepted;
    };
    // Each case sets a new fault on the same device, and Replies drains everything between cases
    // so they cannot mix. Expected: no reply; two valid replies; one reply the plug-in's reader
    // rejects.
    for (const auto& item : { Case { DiscoveryFault::noReply, 0, false }, Case { DiscoveryFault::doubleReply, 2, true },
                              Case { DiscoveryFault::malformedReply, 1, false } })
    {
        device.SetDiscoveryFault (item.fault);
        ASSERT_TRUE (pluginSide->SendTo (greeting, deviceAddress, greetingPort));
        const auto replies = Replies();
        ASSERT_EQ (replies.size(), item.replies) << static_cast<int> (item.fault);
        for (const auto& reply : replies)
            EXPECT_EQ (readings::DiscoverySerial (reply.text, "QUELLM").has_value(), item.accepted) << reply.text;
    }
}

TEST_F (DiscoveryTest, AnotherDiscoverySerialChangesOnlyTheDiscoveryReply)
{
    auto& device = StartDevice (deviceAddress);
    // Only the discovery reply takes the new serial. /dinfo still reports the configured one.
    device.SetDiscoverySerial ("QM99999999");
    ASSERT_TRUE (pluginSide->SendTo (greeting, deviceAddress, greetingPort));

    const auto replies = Replies();
    ASSERT_EQ (replies.size(), 1u);
    EXPECT_EQ (readings::DiscoverySerial (replies[0].text, "QUELLM"), "QM99999999");
    const auto dinfo = loopback::GetOneReceive (deviceAddress, "/dinfo");
    ASSERT_TRUE (dinfo);
    EXPECT_EQ (readings::Serial (*dinfo), "QM00012345");
}

TEST_F (DiscoveryTest, ALateReplyComesAfterTheDiscoveryWindowOfOneSecond)
{
    auto& device = StartDevice (deviceAddress);
    device.SetDiscoveryFault (DiscoveryFault::lateReply);
    ASSERT_TRUE (pluginSide->SendTo (greeting, deviceAddress, greetingPort));

    // The first receive covers the whole first second. The reply must then arrive within the next
    // three seconds.
    EXPECT_FALSE (pluginSide->Receive (1000ms)) << "nothing within the first second";
    const auto late = pluginSide->Receive (3000ms);
    ASSERT_TRUE (late);
    EXPECT_EQ (late->sender, deviceAddress);
    EXPECT_EQ (readings::DiscoverySerial (late->text, "QUELLM"), "QM00012345");
}

TEST_F (DiscoveryTest, FloodsComeFromTheDeviceAndNoneCountsAsAReply)
{
    auto& device = StartDevice (deviceAddress);
    // Fifty datagrams are sent from the device's own address. Each must arrive, and none may parse
    // as a valid discovery reply.
    device.FloodDiscoveryPort ("127.0.0.1", 50);

    const auto datagrams = Replies (300ms);
    EXPECT_EQ (datagrams.size(), 50u);
    for (const auto& datagram : datagrams)
    {
        EXPECT_EQ (datagram.sender, deviceAddress);
        EXPECT_FALSE (readings::DiscoverySerial (datagram.text, "QUELLM")) << datagram.text;
    }
}

TEST_F (DiscoveryTest, ASteadyFloodLeavesNoQuietSecondUntilStopped)
{
    auto& device = StartDevice (deviceAddress);
    ASSERT_TRUE (device.StartDiscoveryFlood ("127.0.0.1")) << device.LastError();

    // For 1.5 s, every receive must succeed within 500 ms. Any longer gap fails the test and
    // reports how many datagrams arrived before it.
    const auto end = std::chrono::steady_clock::now() + 1500ms;
    int received = 0;
    while (std::chrono::steady_clock::now() < end)
    {
        ASSERT_TRUE (pluginSide->Receive (500ms)) << "the flood paused after " << received << " datagrams";
        ++received;
    }

    device.StopDiscoveryFlood();
    // Datagrams still in flight are drained first, so the following 300 ms must be silent.
    Replies (100ms);
    EXPECT_FALSE (pluginSide->Receive (300ms)) << "the flood goes on after StopDiscoveryFlood";
}

TEST_F (DiscoveryTest, FloodsToForeignAddressesAreRefused)
{
    auto& device = StartDevice (deviceAddress);
    // A flood aimed at a foreign address is refused, and LastError must name that address.
    EXPECT_FALSE (device.StartDiscoveryFlood ("192.0.2.1"));
    EXPECT_NE (device.LastError().find ("192.0.2.1"), std::string::npos);
}
} // namespace
