/*
 * Checks starting, stopping and destroying a DeviceEmulator. It covers which addresses Start
 * refuses, what happens when port 80 is already bound, and that Stop returns promptly and frees
 * the port even with client connections open. It also checks that the destructor alone shuts down
 * a running device. Devices made with AddDevice belong to the fixture, while those constructed
 * directly end with their scope.
 */
#include "EmulatorTest.h"

using namespace std::chrono_literals;

namespace
{
using LifecycleTest = EmulatorTest;

TEST_F (LifecycleTest, StartRefusesAddressesItMayNotBind)
{
    // Each address must be refused with a message. The list covers addresses outside 127.x,
    // malformed text, an octet over 255, only three parts, leading zeros and an empty string.
    for (const char* address : { "10.1.2.3", "192.0.2.1", "garbage", "127.0.1.256", "127.0.1", "127.000.1.2", "" })
    {
        emulator::DeviceEmulator device (QuietConfig (address));
        EXPECT_FALSE (device.Start()) << address;
        EXPECT_FALSE (device.LastError().empty()) << address;
    }
}

TEST_F (LifecycleTest, StartFailsWhenTheHttpPortIsTaken)
{
    auto& first = AddDevice (QuietConfig());
    ASSERT_TRUE (first.Start()) << first.LastError();

    // The same config means the same address and port 80, so the second Start must fail with a
    // message naming the TCP bind.
    auto& second = AddDevice (QuietConfig());
    EXPECT_FALSE (second.Start());
    EXPECT_NE (second.LastError().find ("bind TCP"), std::string::npos) << second.LastError();
    EXPECT_TRUE (loopback::GetOneReceive (deviceAddress, "/dinfo")) << "the first device is unharmed";
}

TEST_F (LifecycleTest, StopReturnsWhileClientsHoldConnectionsAndFreesThePorts)
{
    auto config = QuietConfig();
    config.stateIntervalMs = 20;
    auto& device = AddDevice (config);
    ASSERT_TRUE (device.Start()) << device.LastError();

    // Stop must cope with two kinds of open connection: one idle, and one whose request was read
    // but is held without an answer.
    loopback::Connection idle (deviceAddress, 80); // connects and never sends
    ASSERT_TRUE (idle.IsOpen());
    device.SetHttpFault (emulator::HttpFault::acceptNeverAnswer);
    loopback::Connection held (deviceAddress, 80);
    ASSERT_TRUE (held.Send (loopback::PluginRequest ("/info", deviceAddress)));
    ASSERT_TRUE (Eventually ([&] { return device.Requests().size() == 1; }));

    const auto started = std::chrono::steady_clock::now();
    device.Stop();
    // The 10 s bound catches a Stop that waits on its clients' connections.
    EXPECT_LT (std::chrono::steady_clock::now() - started, 10s) << "Stop must not hang";

    EXPECT_FALSE (loopback::CanConnect (deviceAddress, 80));
    // An empty string means the device closed the held connection, rather than leaving it to time
    // out.
    EXPECT_EQ (held.ReceiveOnce (1000ms), std::optional<std::string> (std::string())) << "held connection closed";

    device.SetHttpFault (emulator::HttpFault::none);
    // Restarting the same emulator after Stop shows that the port was released.
    ASSERT_TRUE (device.Start()) << device.LastError();
    EXPECT_TRUE (loopback::GetOneReceive (deviceAddress, "/dinfo"));
}

TEST_F (LifecycleTest, TheDestructorEndsARunningDevice)
{
    {
        emulator::DeviceEmulator device (QuietConfig());
        ASSERT_TRUE (device.Start()) << device.LastError();
        // A discovery flood is also running, so the destructor must end it too.
        ASSERT_TRUE (device.StartDiscoveryFlood ("127.0.0.1")) << device.LastError();
        loopback::Connection idle (deviceAddress, 80);
        ASSERT_TRUE (idle.IsOpen());
    }
    // Only the destructor ran at the end of the scope; Stop was never called.
    EXPECT_FALSE (loopback::CanConnect (deviceAddress, 80));
}
} // namespace
