// Also built for Windows (tests/windows), where it runs under wine.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/UdpSocket.h"
#include "support/NetworkSandbox.h"

namespace broadcast_test
{
namespace
{
constexpr std::uint32_t loopback = 0x7f000001;

class BroadcastUdpSocket : public ::testing::Test
{
protected:
    void SetUp() override { REQUIRE_PRIVATE_NETWORK(); }
};

// The system refuses option values of the wrong size; a refusal here would silently
// switch off discovery or reception.
TEST_F (BroadcastUdpSocket, OptionsAreAcceptedAndTheTimeOutEndsAReceive)
{
    UdpSocket socket;
    ASSERT_TRUE (socket.IsOpen());
    EXPECT_TRUE (socket.EnableBroadcast());
    // 50 ms lets the receive below end by itself, since nothing is ever sent to this socket.
    ASSERT_TRUE (socket.SetReceiveTimeout (50));
    // Port 0 lets the system choose a free port.
    ASSERT_EQ (socket.Bind (0), UdpSocket::BindResult::ok);

    EXPECT_EQ (socket.Receive (16).status, UdpSocket::ReceiveStatus::timedOut);
}

TEST_F (BroadcastUdpSocket, SecondBindOfAPortIsReportedAsInUse)
{
    UdpSocket first, second;
    ASSERT_EQ (first.Bind (0), UdpSocket::BindResult::ok);
    // The second socket asks for the port the first one holds, so the bind must report
    // addressInUse.
    EXPECT_EQ (second.Bind (first.BoundPort()), UdpSocket::BindResult::addressInUse);
}

TEST_F (BroadcastUdpSocket, OversizedDatagramIsReportedNotCut)
{
    UdpSocket receiver, sender;
    ASSERT_TRUE (receiver.SetReceiveTimeout (2000));
    ASSERT_EQ (receiver.Bind (0), UdpSocket::BindResult::ok);
    const int port = receiver.BoundPort();

    // 513 bytes is one more than the 512 each Receive below allows; 512 fits exactly.
    const std::string big (513, 'a'), fits (512, 'b');
    ASSERT_TRUE (sender.SendTo (loopback, port, big.data(), big.size()));
    ASSERT_TRUE (sender.SendTo (loopback, port, fits.data(), fits.size()));

    const auto first = receiver.Receive (512);
    EXPECT_EQ (first.status, UdpSocket::ReceiveStatus::oversized);
    EXPECT_TRUE (first.bytes.empty());

    // The oversized datagram was taken off the queue, so the one behind it arrives whole.
    const auto second = receiver.Receive (512);
    EXPECT_EQ (second.status, UdpSocket::ReceiveStatus::ok);
    EXPECT_EQ (second.bytes, fits);
    EXPECT_EQ (second.sender, loopback);
}
} // namespace
} // namespace broadcast_test
