/*
 * Tests the TCPIP client that sends HTTP GET requests to a device, using an emulated device or
 * scripted raw peers on loopback addresses. TcpipClient builds settings, global data, file store
 * and client in that order, each taking pointers to the ones before it, and fixes the log file
 * name so tests can read the log back. TcpipNetwork also requires a private network, restores
 * default SIGPIPE handling and sets short time limits. Each network test uses its own 127.0.2.x
 * address, points the client there with SetIp, and then checks return codes, the caller's reply,
 * GetLastReply, the requests the device saw and numbered log lines. Calls that must end at a time
 * limit or on a quit go through EndsWithinBound.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
#include "core/SafeAndLoad.h"
#include "core/WriteLog.h"
#include "device/DeviceProtocol.h"
#include "device/TCPIP.h"
#include "emulator/DeviceEmulator.h"
#include "platform/SocketConnection.h"
#include "support/NetworkSandbox.h"
#include "support/ScriptedPeer.h"
#include "unit/TempFolders.h"

namespace
{
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Long enough for any request here; a call that passes it would otherwise have hung.
constexpr auto hangBound = 10s;
// Fixed name that SetUp passes to FixLogFileNameForTests, so LogText knows which file in the
// product folder to read.
const std::string logName = "01-01-2026.txt";

// Short limits, so the waits for misbehaving devices keep the suite quick.
TCPIP::TimeLimits ShortLimits()
{
    // Drip sends a byte every 50 ms, so each 500 ms receive wait is always met, and only the 1500
    // ms whole-reply limit can end a read that waits for the close.
    TCPIP::TimeLimits limits;
    limits.connectMs = 500;
    limits.sendMs = 500;
    limits.receiveMs = 500;
    limits.wholeReplyMs = 1500;
    limits.reachabilityMs = 500;
    return limits;
}

// Limits no test waits for: whatever ends a call under them is not a time limit.
TCPIP::TimeLimits LongLimits()
{
    TCPIP::TimeLimits limits;
    // 60000 ms is six times hangBound, so a call that ended only through one of these limits would
    // fail EndsWithinBound.
    limits.connectMs = limits.sendMs = limits.receiveMs = limits.wholeReplyMs = limits.reachabilityMs = 60000;
    return limits;
}

// Times any callable that returns a value on the steady clock and still returns its result after a
// failed timing check, so the caller can check the code too.
template <typename Call> auto EndsWithinBound (Call call)
{
    const auto start = Clock::now();
    auto result = call();
    EXPECT_LT (Clock::now() - start, hangBound) << "the call should have ended at its time limit";
    return result;
}

bool SendFully (int connection, const std::string& bytes)
{
    // send may write fewer bytes than asked, so the loop resumes at offset until all are written.
    for (std::size_t offset = 0; offset < bytes.size();)
    {
        // MSG_NOSIGNAL makes a send to a reset peer fail with an error instead of raising SIGPIPE.
        const auto count = ::send (connection, bytes.data() + offset, bytes.size() - offset, MSG_NOSIGNAL);
        // A zero or negative count ends the loop with false, which is how Drip notices that the
        // client has gone.
        if (count <= 0)
            return false;
        offset += static_cast<std::size_t> (count);
    }
    return true;
}

void ReadRequest (int connection)
{
    // The request is read and discarded; a request longer than this buffer, or one arriving in
    // several segments, is only partly consumed.
    char buffer[4096];
    pollfd entry { connection, POLLIN, 0 };
    // Waits up to 2 s, so the scripts reply only after the client has sent and is already waiting
    // to receive.
    if (::poll (&entry, 1, 2000) > 0)
        ::recv (connection, buffer, sizeof (buffer), 0);
}

ScriptedPeer::Script SendThenClose (std::size_t bytes)
{
    // The script ignores the stop flag and returns as soon as its bytes are sent.
    return [bytes] (int connection, const std::atomic<bool>&)
    {
        ReadRequest (connection);
        SendFully (connection, std::string (bytes, 'r'));
    };
}

// One byte every 50 ms, never closing.
void Drip (int connection, const std::atomic<bool>& stop)
{
    ReadRequest (connection);
    // Stops when the flag is raised or a send fails.
    while (! stop && SendFully (connection, "d"))
        std::this_thread::sleep_for (50ms);
}

void HoldWithoutReading (int, const std::atomic<bool>& stop)
{
    // Never reads, so the client's bytes pile up in the socket buffers until its send gives up.
    while (! stop)
        std::this_thread::sleep_for (20ms);
}

// Closing with a zero linger time resets the connection instead of closing it. Not
// before the client has sent, so that its connect has surely completed.
void Reset (int connection, const std::atomic<bool>&)
{
    ReadRequest (connection);
    // l_onoff 1 with l_linger 0 is the setting that turns a later close into a reset.
    const linger abort { 1, 0 };
    ::setsockopt (connection, SOL_SOCKET, SO_LINGER, &abort, sizeof (abort));
}

class TcpipClient : public TempFoldersTest
{
protected:
    void SetUp() override { LogDetail::FixLogFileNameForTests (logName); }

    std::string LogText() const { return ReadBytes (folders.ProductFolder().getChildFile (logName)); }

    // Members are built in declaration order, and each later one takes pointers to the ones above
    // it, so reordering them would hand out pointers to unbuilt objects.
    GlobalSettings settings;
    GlobalData data { settings };
    SafeAndLoad files { &data, &settings };
    TCPIP client { &data, &files, &settings };
};

// Devices on 127.0.2.x, apart from the addresses of the other socket suites.
class TcpipNetwork : public TcpipClient
{
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        TcpipClient::SetUp();
        // A send to a reset peer must not kill the program, whatever the runner set.
        std::signal (SIGPIPE, SIG_DFL);
        // Every network test starts with short limits; a test that wants others calls
        // SetTimeLimits again.
        client.SetTimeLimits (ShortLimits());
    }

    std::unique_ptr<emulator::DeviceEmulator> StartDevice (const std::string& address,
                                                           emulator::HttpFault fault = emulator::HttpFault::none,
                                                           const std::string& serial = "QM00012345")
    {
        emulator::DeviceConfig config;
        config.address = address;
        config.serial = serial;
        config.stateIntervalMs = 0;
        auto device = std::make_unique<emulator::DeviceEmulator> (config);
        device->SetHttpFault (fault);
        // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning
        // void; the device is returned even when Start fails, and the test's later checks then
        // fail.
        EXPECT_TRUE (device->Start()) << device->LastError();
        return device;
    }

    // A connection made by the platform layer, for calling SendAll and GetLine directly.
    std::unique_ptr<SocketConnection> Connect (const std::string& address, int port = DeviceProtocol::httpPort)
    {
        auto socket = std::make_unique<SocketConnection>();
        // The address must parse, because the optional from ParseIpv4 is dereferenced without a
        // check.
        EXPECT_EQ (socket->Connect (*DeviceProtocol::ParseIpv4 (address), port, 2000),
                   SocketConnection::ConnectResult::connected);
        return socket;
    }
};
} // namespace

//==============================================================================
TEST_F (TcpipClient, SetIpSavesTheAddressEveryTimeAndUsesItFromThenOn)
{
    const auto ipFile = files.GetInstanceFolder().getChildFile ("IP.txt");

    // One call writes IP.txt, instance 1's address in the global data, and the client's own
    // address.
    client.SetIp ("127.0.2.2");
    EXPECT_EQ (ReadBytes (ipFile), "127.0.2.2");
    EXPECT_EQ (data.GetInstanceIp (1), "127.0.2.2");
    EXPECT_EQ (client.GetIp(), "127.0.2.2");

    // The search relies on the file holding the last address tried, even an unchanged one.
    ASSERT_TRUE (ipFile.deleteFile());
    // Setting the same address again after the file was deleted must write it again.
    client.SetIp ("127.0.2.2");
    EXPECT_EQ (ReadBytes (ipFile), "127.0.2.2");
}

TEST_F (TcpipClient, SetIpChangesNothingOnceTheQuitFlagIsRaised)
{
    const auto ipFile = files.GetInstanceFolder().getChildFile ("IP.txt");
    client.SetIp ("127.0.2.2");

    // With the quit flag raised, all three places keep the earlier address.
    data.pleaseExit = true;
    client.SetIp ("127.0.2.3");

    EXPECT_EQ (ReadBytes (ipFile), "127.0.2.2");
    EXPECT_EQ (data.GetInstanceIp (1), "127.0.2.2");
    EXPECT_EQ (client.GetIp(), "127.0.2.2");
}

TEST_F (TcpipClient, SendAllRefusesAnEmptyTextAndANegativeLength)
{
    // Both inputs are refused before the socket is used, so an unconnected one is enough.
    SocketConnection unconnected;

    EXPECT_EQ (client.SendAll (unconnected, "", 0), TCPIP::emptyText);
    // A null pointer with a positive length counts as empty text, not as a length fault.
    EXPECT_EQ (client.SendAll (unconnected, nullptr, 3), TCPIP::emptyText);
    EXPECT_EQ (client.SendAll (unconnected, "GET", -1), TCPIP::negativeLength);

    const auto log = LogText();
    // Log lines take the form code:::message:::file:::.
    EXPECT_NE (log.find ("240:::Send String ist leer:::TCPIP.cpp:::"), std::string::npos) << log;
    EXPECT_NE (log.find ("241:::Keine groe\303\237en Angabe vom Send String:::TCPIP.cpp:::"), std::string::npos) << log;
}

//==============================================================================
TEST_F (TcpipNetwork, RequestsGoOnTheWireByteExactAndTheReplyToTheCaller)
{
    const auto device = StartDevice ("127.0.2.2");
    client.SetIp ("127.0.2.2");

    std::string dinfo;
    // true selects a single receive; the third argument receives the reply.
    ASSERT_EQ (client.GetSite ("/dinfo", true, &dinfo), TCPIP::success);
    ASSERT_EQ (client.GetSite ("/knob?0/0.5/", true), TCPIP::success);

    // Byte-exact: Host with no space after the colon, a zero Content-Length, Connection: close,
    // then a blank line.
    EXPECT_EQ (device->Requests(),
               (std::vector<std::string> {
                   "GET /dinfo HTTP/1.1\r\nHost:127.0.2.2\r\nContent-Length:0\r\nConnection: close\r\n\r\n",
                   "GET /knob?0/0.5/ HTTP/1.1\r\nHost:127.0.2.2\r\nContent-Length:0\r\nConnection: close\r\n\r\n" }));
    EXPECT_EQ (DeviceProtocol::SerialFromDinfo (dinfo), "QM00012345");
    // GetLastReply holds only the reply of the most recent request.
    EXPECT_NE (client.GetLastReply(), dinfo) << "the last reply is that of the knob request";
}

TEST_F (TcpipNetwork, SplitReplyIsCutInSingleModeAndWholeWhenReadToTheClose)
{
    const auto device = StartDevice ("127.0.2.3");
    client.SetIp ("127.0.2.3");

    std::string whole, single, closeDelimited;
    ASSERT_EQ (client.GetSite ("/dinfo", false, &whole), TCPIP::success);

    // With the split fault, a single receive returns only the first part, while reading to the
    // close gathers the whole reply.
    device->SetHttpFault (emulator::HttpFault::splitReply);
    ASSERT_EQ (client.GetSite ("/dinfo", true, &single), TCPIP::success);
    ASSERT_EQ (client.GetSite ("/dinfo", false, &closeDelimited), TCPIP::success);

    EXPECT_FALSE (single.empty());
    EXPECT_LT (single.size(), whole.size());
    EXPECT_EQ (whole.compare (0, single.size(), single), 0) << "single receive keeps the first part";
    EXPECT_EQ (closeDelimited, whole);
    EXPECT_EQ (client.GetLastReply(), whole);
}

TEST_F (TcpipNetwork, EmptyPageSendsNothing)
{
    const auto device = StartDevice ("127.0.2.4");
    client.SetIp ("127.0.2.4");

    // Both modes refuse an empty page before connecting, so the device sees no request, and code
    // 202 is logged.
    EXPECT_EQ (client.GetSite ("", true), TCPIP::emptyPage);
    EXPECT_EQ (client.GetSite ("", false), TCPIP::emptyPage);

    EXPECT_TRUE (device->Requests().empty());
    EXPECT_NE (LogText().find ("202:::Es wurde keine aufzurufende Seite angegeben:::TCPIP.cpp:::"), std::string::npos);
}

TEST_F (TcpipNetwork, AddressesThatAreNotStrictDottedIpv4NeverReachTheDevice)
{
    const auto device = StartDevice ("127.0.2.5");

    // A lenient parser reads most of these as 127.0.2.5, where the device listens.
    for (const auto* address : { "127.0.517", "2130706949", "0177.0.2.5", "127.0.2.05", "0x7f.0.2.5", "127.0.2.5\r\n",
                                 "127.0.2.5 ", "garbage", "" })
    {
        // Each address must fail at connect in both modes, and the reachability test must return
        // 0.
        SCOPED_TRACE (address);
        client.SetIp (address);
        EXPECT_EQ (client.GetSite ("/dinfo", true), TCPIP::connectFailed);
        EXPECT_EQ (client.GetSite ("/info", false), TCPIP::connectFailed);
        EXPECT_EQ (client.TestConnection(), 0);
    }

    EXPECT_TRUE (device->Requests().empty());
    EXPECT_NE (LogText().find ("205:::Fehler beim Verbinden auf den Socket:::TCPIP.cpp:::"), std::string::npos);

    // The strict address then reaches the same device, which shows the failures came from the
    // address forms.
    client.SetIp ("127.0.2.5");
    EXPECT_EQ (client.TestConnection(), 1) << "the device was there all along";
}

TEST_F (TcpipNetwork, MisbehavingDevicesEndWithTheirCodesAndLeaveTheLastReply)
{
    // single, closeDelimited and reachable are the expected results of GetSite with a single
    // receive, GetSite reading to the close, and TestConnection; logCodes must each start a line
    // of the log.
    struct Case
    {
        const char* address;
        emulator::HttpFault fault;
        int single, closeDelimited, reachable;
        std::vector<int> logCodes;
    };

    // A refused connection is not reachable: on POSIX a refused non-blocking connect
    // also shows as writable.
    const Case cases[] = {
        { "127.0.2.11", emulator::HttpFault::noListener, TCPIP::connectFailed, TCPIP::connectFailed, 0, { 205 } },
        { "127.0.2.12",
          emulator::HttpFault::acceptNeverAnswer,
          TCPIP::receiveFailed,
          TCPIP::receiveFailed,
          1,
          { 207, 230 } },
        { "127.0.2.13", emulator::HttpFault::closeWithoutReply, TCPIP::receiveFailed, TCPIP::success, 1, { 207 } },
    };

    // A working device gives each case a known last reply to compare against. In the cases above,
    // closeWithoutReply fails a single receive but succeeds with an empty reply when reading to
    // the close.
    const auto good = StartDevice ("127.0.2.10");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        // The log is deleted each round, so the codes found belong to this case.
        folders.ProductFolder().getChildFile (logName).deleteFile();
        client.SetIp ("127.0.2.10");
        std::string previous;
        ASSERT_EQ (client.GetSite ("/dinfo", true, &previous), TCPIP::success);

        const auto device = StartDevice (c.address, c.fault);
        client.SetIp (c.address);

        // The sentinel shows that a failed call leaves the caller's output alone.
        std::string reply = "untouched";
        EXPECT_EQ (EndsWithinBound ([&] { return client.GetSite ("/dinfo", true, &reply); }), c.single);
        EXPECT_EQ (reply, "untouched");
        EXPECT_EQ (client.GetLastReply(), previous);

        const auto closeDelimited = EndsWithinBound ([&] { return client.GetSite ("/info", false, &reply); });
        EXPECT_EQ (closeDelimited, c.closeDelimited);
        // A successful close-delimited read with no bytes replaces both the last reply and the
        // output with an empty string.
        EXPECT_EQ (client.GetLastReply(), closeDelimited == TCPIP::success ? "" : previous);
        EXPECT_EQ (reply, closeDelimited == TCPIP::success ? "" : "untouched");

        EXPECT_EQ (EndsWithinBound ([&] { return client.TestConnection(); }), c.reachable);

        // The leading newline lets a code on the first log line match the same "\ncode:::"
        // pattern, and anchoring at line start keeps a code from matching inside another field.
        const auto log = "\n" + LogText();
        for (const auto code : c.logCodes)
            EXPECT_NE (log.find ("\n" + std::to_string (code) + ":::"), std::string::npos) << code << "\n" << log;
    }
}

TEST_F (TcpipNetwork, DefaultLimitsEndTheWaitForASilentDevice)
{
    // Default limits must still end the wait for a silent device within hangBound.
    client.SetTimeLimits (TCPIP::TimeLimits {});
    const auto device = StartDevice ("127.0.2.14", emulator::HttpFault::acceptNeverAnswer);
    client.SetIp ("127.0.2.14");

    EXPECT_EQ (EndsWithinBound ([&] { return client.GetSite ("/dinfo", true); }), TCPIP::receiveFailed);
    EXPECT_EQ (EndsWithinBound ([&] { return client.GetSite ("/info", false); }), TCPIP::receiveFailed);
}

TEST_F (TcpipNetwork, HalfOpenAndSilentHostsEndWithinTheBound)
{
    // Never accepts and queues a single connection: the first connect completes in the
    // kernel and then hears nothing (half-open); later ones get no answer to their SYN.
    const ScriptedPeer peer ("127.0.2.15", DeviceProtocol::httpPort, 0, nullptr);
    ASSERT_TRUE (peer.IsListening());
    client.SetIp ("127.0.2.15");

    // Order matters: the first connect takes the only queued slot and gets receiveFailed, and
    // later attempts get no answer at all.
    EXPECT_EQ (EndsWithinBound ([&] { return client.GetSite ("/dinfo", true); }), TCPIP::receiveFailed);
    EXPECT_EQ (EndsWithinBound ([&] { return client.TestConnection(); }), 0);
    EXPECT_EQ (EndsWithinBound ([&] { return client.GetSite ("/dinfo", true); }), TCPIP::connectFailed);
}

TEST_F (TcpipNetwork, CloseDelimitedReadEndsAtItsDeadlineAndItsSizeCap)
{
    {
        const ScriptedPeer dripping ("127.0.2.16", DeviceProtocol::httpPort, 4, Drip);
        client.SetIp ("127.0.2.16");
        // Drip never closes, so the whole-reply limit ends the read with receiveFailed, while a
        // single receive succeeds with the bytes that have already arrived.
        EXPECT_EQ (EndsWithinBound ([&] { return client.GetSite ("/info", false); }), TCPIP::receiveFailed);
        EXPECT_EQ (client.GetSite ("/info", true), TCPIP::success) << "one receive takes what has come";
    }

    // Time limits out of reach, so only the cap can fail the larger reply.
    client.SetTimeLimits (LongLimits());
    // A reply of exactly maxReplyBytes succeeds; one byte more fails, and the caller's output then
    // stays empty.
    for (const auto& [bytes, expected] : { std::pair { TCPIP::maxReplyBytes, TCPIP::success },
                                           std::pair { TCPIP::maxReplyBytes + 1, TCPIP::receiveFailed } })
    {
        SCOPED_TRACE (bytes);
        const ScriptedPeer peer ("127.0.2.17", DeviceProtocol::httpPort, 4,
                                 SendThenClose (static_cast<std::size_t> (bytes)));
        client.SetIp ("127.0.2.17");

        std::string reply;
        EXPECT_EQ (EndsWithinBound ([&] { return client.GetSite ("/info", false, &reply); }), expected);
        EXPECT_EQ (reply.size(), expected == TCPIP::success ? static_cast<std::size_t> (bytes) : 0u);
    }
}

TEST_F (TcpipNetwork, GetLineTellsAReceiveErrorFromOneDuringShutdown)
{
    {
        const ScriptedPeer resetting ("127.0.2.18", DeviceProtocol::httpPort, 4, Reset);
        const auto socket = Connect ("127.0.2.18");
        // Sending lets the peer's ReadRequest return, so the reset comes after the connection is
        // established.
        ASSERT_EQ (socket->Send ("x", 1, 2000), 1);
        std::string reply;
        EXPECT_EQ (EndsWithinBound ([&] { return client.GetLine (*socket, reply); }), TCPIP::receiveError);
    }

    // A quit during a long wait ends it early instead of holding up the shutdown.
    client.SetTimeLimits (LongLimits());
    const auto device = StartDevice ("127.0.2.19", emulator::HttpFault::acceptNeverAnswer);
    const auto socket = Connect ("127.0.2.19");

    // Under the long limits, only the quit flag raised after 200 ms can end this wait within the
    // bound.
    std::thread quit (
        [this]
        {
            std::this_thread::sleep_for (200ms);
            data.pleaseExit = true;
        });
    std::string reply;
    const auto result = EndsWithinBound ([&] { return client.GetLine (*socket, reply); });
    // Joined before the checks, since the thread uses the fixture through this.
    quit.join();

    // A receive failure while quitting has its own code, separate from receiveError, and logs code
    // 230.
    EXPECT_EQ (result, TCPIP::receiveErrorWhileQuitting);
    EXPECT_NE (LogText().find ("230:::Fehler beim Downloaden des Images:::TCPIP.cpp:::"), std::string::npos);
}

// A connect or a reachability test to a host that never answers its SYN must end soon
// after the quit flag rises, not at its time limit, so destroying an instance never waits
// for a powered-off unit.
TEST_F (TcpipNetwork, AQuitEndsAConnectAndAReachabilityTestToASilentHost)
{
    client.SetTimeLimits (LongLimits());
    // Queues one connection and never accepts: the first connect completes, later SYNs go
    // unanswered.
    const ScriptedPeer peer ("127.0.2.20", DeviceProtocol::httpPort, 0, nullptr);
    ASSERT_TRUE (peer.IsListening());
    // filler takes the single queued slot, so the client's own connect meets an unanswered SYN.
    SocketConnection filler;
    ASSERT_EQ (filler.Connect (*DeviceProtocol::ParseIpv4 ("127.0.2.20"), DeviceProtocol::httpPort, 2000),
               SocketConnection::ConnectResult::connected);
    client.SetIp ("127.0.2.20");

    for (const auto& call : std::vector<std::function<int()>> { [&] { return client.GetSite ("/dinfo", true); },
                                                                [&] { return client.TestConnection(); } })
    {
        // Each round clears the flag that the previous round raised.
        data.pleaseExit = false;
        std::thread quit (
            [this]
            {
                std::this_thread::sleep_for (200ms);
                data.pleaseExit = true;
            });
        const auto result = EndsWithinBound (call);
        quit.join();
        // Any non-positive result passes: a failure code from GetSite, or 0 from TestConnection.
        EXPECT_LE (result, 0);
    }
}

TEST_F (TcpipNetwork, SendAllEndsOnAFailingSocketWithoutSigpipe)
{
    {
        const ScriptedPeer resetting ("127.0.2.20", DeviceProtocol::httpPort, 4, Reset);
        const auto socket = Connect ("127.0.2.20");
        ASSERT_EQ (socket->Send ("x", 1, 2000), 1);
        char byte = 0;
        // The receive confirms the reset before SendAll is tried on the socket.
        ASSERT_EQ (socket->Receive (&byte, 1, 5000), SocketConnection::failed) << "the peer should have reset";

        // Without MSG_NOSIGNAL this send would end the test program with SIGPIPE.
        EXPECT_EQ (client.SendAll (*socket, "GET", 3), TCPIP::sendError);
    }

    // A peer that never reads fills every buffer on the way; the send then times out.
    const ScriptedPeer stalled ("127.0.2.21", DeviceProtocol::httpPort, 4, HoldWithoutReading);
    const auto socket = Connect ("127.0.2.21");
    // 64 MiB is far more than the socket buffers of both ends hold, so the send stalls until its
    // limit ends it.
    const std::string large (64 * 1024 * 1024, 'x');
    EXPECT_EQ (
        EndsWithinBound ([&] { return client.SendAll (*socket, large.data(), static_cast<int> (large.size())); }),
        TCPIP::sendError);

    // Code 242 is logged for the send failures.
    EXPECT_NE (LogText().find ("242:::"), std::string::npos);
}

TEST_F (TcpipNetwork, ReplyWithError404IsASuccessAtThisLevel)
{
    const auto device = StartDevice ("127.0.2.22");
    client.SetIp ("127.0.2.22");

    std::string reply;
    // A 404 reply still counts as success here, and callers judge its status with DeviceProtocol.
    EXPECT_EQ (client.GetSite ("/no-such-page", true, &reply), TCPIP::success);
    EXPECT_TRUE (DeviceProtocol::IsNotFound (reply)) << reply;

    device->SetHttpFault (emulator::HttpFault::notFoundDinfo);
    EXPECT_EQ (client.GetSite ("/dinfo", true, &reply), TCPIP::success);
    EXPECT_TRUE (DeviceProtocol::IsNotFound (reply)) << reply;
}

TEST_F (TcpipNetwork, EachRequestUsesTheAddressOfItsStartAndAnswersItsOwnCaller)
{
    // Distinct serials show which device answered each request.
    const auto first = StartDevice ("127.0.2.23", emulator::HttpFault::none, "QM00000001");
    const auto second = StartDevice ("127.0.2.24", emulator::HttpFault::none, "QM00000002");

    std::string reply;
    client.SetIp ("127.0.2.23");
    ASSERT_EQ (client.GetSite ("/dinfo", true, &reply), TCPIP::success);
    EXPECT_EQ (DeviceProtocol::SerialFromDinfo (reply), "QM00000001");
    client.SetIp ("127.0.2.24");
    ASSERT_EQ (client.GetSite ("/dinfo", true, &reply), TCPIP::success);
    EXPECT_EQ (DeviceProtocol::SerialFromDinfo (reply), "QM00000002");

    // Callers on several threads at once, as the message thread and the workers are.
    struct Caller
    {
        const char* page;
        bool singleReceive;
        std::function<bool (const std::string&)> isItsReply;
    };
    // Each predicate accepts only its own page's reply, so a reply delivered to the wrong caller
    // counts as a mismatch.
    const std::vector<Caller> callers {
        { "/dinfo", true, [] (const std::string& r) { return DeviceProtocol::SerialFromDinfo (r).has_value(); } },
        { "/info", false, [] (const std::string& r) { return DeviceProtocol::PortFromInfo (r).has_value(); } },
        { "/balance", true, [] (const std::string& r) { return DeviceProtocol::BalanceFromReply (r).has_value(); } },
        { "/no-such-page", true, [] (const std::string& r) { return DeviceProtocol::IsNotFound (r); } },
    };

    std::atomic<int> mismatches { 0 }, failures { 0 };
    std::vector<std::thread> threads;
    for (const auto& caller : callers)
        threads.emplace_back (
            [&, own = &caller]
            {
                // Ten requests per thread and forty in all, counted in atomics shared by the
                // threads.
                for (int i = 0; i < 10; ++i)
                {
                    std::string ownReply;
                    if (client.GetSite (own->page, own->singleReceive, &ownReply) != TCPIP::success)
                        ++failures;
                    else if (! own->isItsReply (ownReply))
                        ++mismatches;
                }
            });
    for (auto& thread : threads)
        thread.join();

    // Keeping failures apart from mismatches tells a failed request from a reply that reached the
    // wrong caller.
    EXPECT_EQ (failures.load(), 0);
    EXPECT_EQ (mismatches.load(), 0);
}
