// The Windows side of Source/platform, run under wine: the same wake-ups, connection
// results and discovery that the Linux side gives (the UDP socket's time-out, port and
// truncation cases are tests/device/BroadcastUdpSocketTest.cpp, built here too).

#include "DeviceEmulator.h"
#include "CrashReport.h"
#include "NetworkSandbox.h"
#include "Sockets.h"
#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
#include "device/Broadcast.h"
#include "platform/NetworkAdapters.h"
#include "platform/SocketConnection.h"
#include "platform/UdpSocket.h"
#include "platform/WakeEvent.h"

#include "unit/TempFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace
{
constexpr std::uint32_t loopback = 0x7f000001;
// A port no test listens on, and one a test listens on.
constexpr int closedPort = 4711;
constexpr int listenedPort = 4712;

class WindowsPlatform : public testing::Test
{
protected:
    void SetUp() override { REQUIRE_PRIVATE_NETWORK(); }
};

TEST_F (WindowsPlatform, WaitEndsOnADatagramOnTheWakeEventAndOnTheTimeOut)
{
    UdpSocket receiver, sender;
    WakeEvent wake;
    ASSERT_TRUE (wake.IsOpen());
    ASSERT_EQ (receiver.Bind (0), UdpSocket::BindResult::ok);

    EXPECT_EQ (receiver.WaitReadableOrWoken (wake, 50), UdpSocket::WaitResult::timedOut);

    ASSERT_TRUE (sender.SendTo (loopback, receiver.BoundPort(), "x", 1));
    EXPECT_EQ (receiver.WaitReadableOrWoken (wake, 5000), UdpSocket::WaitResult::readable);
    EXPECT_EQ (receiver.WaitReadable (0), 1);
    EXPECT_EQ (receiver.Receive (16).status, UdpSocket::ReceiveStatus::ok);

    // Raised from another thread while the wait has no end.
    std::thread raiser (
        [&wake]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            wake.Raise();
        });
    EXPECT_EQ (receiver.WaitReadableOrWoken (wake, -1), UdpSocket::WaitResult::woken);
    raiser.join();

    // It stays raised, and wins over a datagram that waits as well.
    ASSERT_TRUE (sender.SendTo (loopback, receiver.BoundPort(), "y", 1));
    ASSERT_EQ (receiver.WaitReadable (5000), 1);
    EXPECT_EQ (receiver.WaitReadableOrWoken (wake, -1), UdpSocket::WaitResult::woken);
}

TEST_F (WindowsPlatform, ConnectionReportsRefusalDataTimeOutAndTheClose)
{
    ASSERT_TRUE (SocketConnection::StartUp());
    const SocketConnection::Ipv4 address { 127, 0, 0, 1 };

    SocketConnection refused;
    EXPECT_EQ (refused.Connect (address, closedPort, 5000), SocketConnection::ConnectResult::refused);
    EXPECT_FALSE (refused.IsOpen());

    std::string error;
    auto listener = emulator::OpenTcpListener (*emulator::ParseIpv4 ("127.0.0.1"), listenedPort, error);
    ASSERT_TRUE (listener.IsValid()) << error;

    SocketConnection connection;
    ASSERT_EQ (connection.Connect (address, listenedPort, 5000), SocketConnection::ConnectResult::connected);

    sockaddr_in peerAddress {};
    emulator::FileDescriptor peer;
    for (int attempt = 0; attempt < 500 && ! peer.IsValid(); ++attempt)
    {
        peer.Reset (emulator::AcceptConnection (listener.Get(), peerAddress));
        if (! peer.IsValid())
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    ASSERT_TRUE (peer.IsValid());

    char buffer[16] = {};
    EXPECT_EQ (connection.Receive (buffer, sizeof (buffer), 50), SocketConnection::timedOut);

    EXPECT_EQ (connection.Send ("ping", 4, 5000), 4);
    ASSERT_TRUE (emulator::SendWhole (peer.Get(), "pong", std::chrono::milliseconds (5000)));
    ASSERT_EQ (connection.Receive (buffer, sizeof (buffer), 5000), 4);
    EXPECT_EQ (std::string (buffer, 4), "pong");

    peer.Reset();
    EXPECT_EQ (connection.Receive (buffer, sizeof (buffer), 5000), SocketConnection::peerClosed);
}

TEST_F (WindowsPlatform, AdapterListLeavesLoopbackOut)
{
    // The sandbox has loopback only.
    EXPECT_TRUE (NetworkAdapters::ListIPv4().empty());
}
// The greeting goes to loopback's broadcast address, wine hands it to the emulated device's
// socket with its destination, and the reply names the device.
TEST_F (WindowsPlatform, DiscoveryOverLoopbackFindsTheEmulatedDevice)
{
    const TempFolders folders;
    emulator::DeviceConfig config;
    config.address = "127.0.0.1";
    config.serial = "QM00012345";
    config.stateIntervalMs = 0;
    emulator::DeviceEmulator device (config);
    ASSERT_TRUE (device.Start()) << device.LastError();

    GlobalSettings settings;
    GlobalData data { settings };
    Broadcast broadcast { settings.GetDeviceShortName(), &data };
    broadcast.SetAdapterSource ([] { return std::vector<AdapterAddress> { { loopback, 0xff000000u, true, "lo" } }; });

    EXPECT_EQ (broadcast.BroadcastToAllInterfaces(), 1);
    EXPECT_EQ (device.Greetings(), std::vector<std::string> { "Ciao Mac ist hier" });
    const auto results = broadcast.GetResults();
    EXPECT_EQ (results.count, 1);
    EXPECT_EQ (results.serials[1], "QM00012345");
    EXPECT_EQ (results.ips[1], "127.0.0.1");
    EXPECT_EQ (data.GetBroadcastIp (1), "127.0.0.1");
    LogDetail::ResetLogFileNameForTests();
}

[[gnu::noinline]] void WriteThroughANullPointer()
{
    volatile int* volatile target = nullptr;
    *target = 1;
}

// A crash ends the program at once with the exception, where it happened and the frames
// above it, instead of leaving it to wine's debugger.
TEST (WindowsCrashReport, ACrashEndsTheProgramWithATraceOfTheCrashedThread)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            CrashReport::EndProcessWithATraceOnCrash();
            WriteThroughANullPointer();
        },
        testing::ExitedWithCode (CrashReport::crashedExitCode),
        // GoogleTest's own regular expressions on Windows: no bracket classes.
        "crash: unhandled exception 0xc0000005 at platform_tests\\.exe\\+0x\\w+, writing 0x0, thread 0x\\w+\n"
        "  # 0 platform_tests\\.exe\\+0x\\w+\n"
        "  # 1 platform_tests\\.exe\\+0x\\w+\n");
}
} // namespace
