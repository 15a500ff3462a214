/*
 * Sends HTTP requests to the emulated device on port 80, the way the plug-in does. Each test gets
 * one started device whose serial, name and hardware address differ from the defaults.
 * GetOneReceive reads one receive and GetUntilClose reads until the connection closes, so
 * comparing the two shows whether a reply fits in one receive. The tests cover request recording,
 * the /dinfo and /info contents, knob clamping and truncation, balance round trips, and 404
 * replies for everything else.
 */
#include "EmulatorTest.h"

using loopback::GetOneReceive;
using loopback::GetUntilClose;

namespace
{
class HttpEndpointsTest : public EmulatorTest
{
protected:
    void SetUp() override
    {
        EmulatorTest::SetUp();
        // If the base SetUp failed or skipped, no device is created and device stays null.
        if (HasFatalFailure())
            return;
        auto config = QuietConfig();
        // Not the defaults, so nothing can come out right by being written in as a constant.
        config.serial = "QM00067890";
        config.name = "Quellm Mastering";
        config.mac = "02:00:00:00:00:2a";
        // The pointer stays valid because the base fixture holds each device through a unique_ptr,
        // whose target does not move when the vector grows.
        device = &AddDevice (config);
        ASSERT_TRUE (device->Start()) << device->LastError();
    }

    emulator::DeviceEmulator* device = nullptr;
};

TEST_F (HttpEndpointsTest, RecordsEachRequestByteForByte)
{
    ASSERT_TRUE (GetOneReceive (deviceAddress, "/knob?2/0.5/3/7"));
    ASSERT_TRUE (GetUntilClose (deviceAddress, "/info"));

    // Requests must match, byte for byte and in order, the requests PluginRequest builds for each
    // path and host.
    const std::vector<std::string> expected { loopback::PluginRequest ("/knob?2/0.5/3/7", deviceAddress),
                                              loopback::PluginRequest ("/info", deviceAddress) };
    EXPECT_EQ (device->Requests(), expected);
    device->ClearRequests();
    EXPECT_TRUE (device->Requests().empty());
}

TEST_F (HttpEndpointsTest, DinfoHoldsEveryValueWhereThePluginReadsItInOneReceive)
{
    const auto reply = GetOneReceive (deviceAddress, "/dinfo");
    ASSERT_TRUE (reply);
    const auto whole = GetUntilClose (deviceAddress, "/dinfo");
    // A reply split across several receives would differ from the one read until close.
    EXPECT_EQ (*reply, whole) << "one receive must get the whole reply";

    EXPECT_GE (reply->size(), 200u);
    EXPECT_EQ (reply->find ("Error 404"), std::string::npos);
    EXPECT_EQ (readings::Serial (*reply), "QM00067890");
    EXPECT_EQ (readings::DeviceName (*reply), "Quellm Mastering");
    EXPECT_EQ (readings::HardwareAddress (*reply), "02:00:00:00:00:2a");
    EXPECT_NE (reply->find ("QUELLM"), std::string::npos);
    // rfind with position 0 can only match at the start, so this checks that the reply begins with
    // the 200 status line.
    EXPECT_EQ (reply->rfind ("HTTP/1.1 200 OK\r\n", 0), 0u);
}

TEST_F (HttpEndpointsTest, InfoNamesTheStatePortAndParsesAsTheDeviceTable)
{
    // Non-default compression, clip and panel values make sure /info reports live state rather
    // than constants.
    device->SetComp (-3000, -25000);
    device->SetClip (2);
    device->TurnOnPanel (4, 77);

    const auto reply = GetUntilClose (deviceAddress, "/info");
    ASSERT_TRUE (reply);
    EXPECT_EQ (reply->find ("Error 404"), std::string::npos);
    EXPECT_EQ (readings::Port (*reply), statePort);

    const auto state = readings::ParseState (*reply);
    for (int control = 0; control < emulator::controlCount; ++control)
    {
        const auto record = device->GetControl (control);
        // The order in the table is value, maximum, minimum, unused, manual-overwrite mark.
        const std::array<int, 5> expected { record.value, record.maximum, record.minimum, record.unused,
                                            record.manualOverwrite };
        EXPECT_EQ (state.records[static_cast<size_t> (control)], expected) << "control " << control;
    }
    // TurnOnPanel (4, 77) set control 4 to 77 and its manual mark to 1.
    EXPECT_EQ (state.records[4][0], 77);
    EXPECT_EQ (state.records[4][4], 1);
    EXPECT_EQ (state.compFirst, -3000.0f);
    EXPECT_EQ (state.compSecond, -25000.0f);
    EXPECT_EQ (state.clip, 2);
}

TEST_F (HttpEndpointsTest, KnobValuesAreClampedTruncatedStoredAndClearTheManualMark)
{
    struct Case
    {
        const char* page;
        int control;
        int expected;
    };
    // Ranges of the default table: 0 and 12 are 0..100, 2 and 3 are -20..20, 6 is 1..21, 7 is 0..100.
    const Case cases[] = {
        { "/knob?2/1e-05", 2, 0 }, { "/knob?0/0.5", 0, 0 },      { "/knob?3/12.9", 3, 12 }, { "/knob?3/-5.7", 3, -5 },
        { "/knob?3/-50", 3, -20 }, { "/knob?12/250", 12, 100 },  { "/knob?6/7", 6, 7 },     { "/knob?6/0", 6, 1 },
        { "/knob?7/55", 7, 55 },   { "/knob?2/4.5e+01", 2, 20 },
    };
    // Each case first sets the manual mark through TurnOnPanel, so a knob request must visibly
    // clear it. Values truncate toward zero (12.9 gives 12, -5.7 gives -5) and then clamp to the
    // range (-50 gives -20, 4.5e+01 = 45 gives 20, 0 on 1..21 gives 1).
    for (const auto& item : cases)
    {
        device->TurnOnPanel (item.control, 1);
        ASSERT_TRUE (GetOneReceive (deviceAddress, item.page)) << item.page;
        const auto record = device->GetControl (item.control);
        EXPECT_EQ (record.value, item.expected) << item.page;
        EXPECT_EQ (record.manualOverwrite, 0) << item.page;
    }
}

TEST_F (HttpEndpointsTest, AKnobRequestWritesEveryPairAndSkipsWhatDoesNotRead)
{
    const auto untouched = device->GetControl (1);
    const auto lastControl = device->GetControl (21);
    // The path is read as control/value pairs: 2/0.5, 3/-5, 12/50, 1/abc, 22/1, then a lone 21.
    ASSERT_TRUE (GetOneReceive (deviceAddress, "/knob?2/0.5/3/-5/12/50/1/abc/22/1/21"));

    EXPECT_EQ (device->GetControl (2).value, 0);
    EXPECT_EQ (device->GetControl (3).value, -5);
    EXPECT_EQ (device->GetControl (12).value, 50);
    EXPECT_EQ (device->GetControl (1).value, untouched.value) << "a value that does not read changes nothing";
    EXPECT_EQ (device->GetControl (21).value, lastControl.value) << "a control without a value changes nothing";
}

TEST_F (HttpEndpointsTest, BalanceIsStoredAndReadBackWhereThePluginLooks)
{
    for (const char* value : { "0.5", "-2.5", "3", "-0.5", "1e-05" })
    {
        // Each value is set by a request and then read back through the device and through the
        // /balance reply. Both must equal strtof of the same text.
        ASSERT_TRUE (GetOneReceive (deviceAddress, std::string ("/balance?") + value)) << value;
        EXPECT_FLOAT_EQ (device->GetBalance(), std::strtof (value, nullptr)) << value;

        const auto reply = GetOneReceive (deviceAddress, "/balance");
        ASSERT_TRUE (reply);
        const auto read = readings::Balance (*reply);
        ASSERT_TRUE (read) << *reply;
        EXPECT_FLOAT_EQ (*read, std::strtof (value, nullptr)) << *reply;
    }

    ASSERT_TRUE (GetOneReceive (deviceAddress, "/balance?left"));
    // "left" does not parse, so the balance keeps the last value set, 1e-05.
    EXPECT_FLOAT_EQ (device->GetBalance(), 1e-05f) << "a value that does not read leaves the balance";
}

TEST_F (HttpEndpointsTest, EveryOtherRequestGetsError404)
{
    // Near misses of valid pages: a bare root, an unknown page, a trailing slash, a query on
    // /info, /knob with no query, a truncated name, and uppercase.
    for (const char* page : { "/", "/foo", "/dinfo/", "/info?x", "/knob", "/balanc", "/DINFO" })
    {
        const auto reply = GetOneReceive (deviceAddress, page);
        ASSERT_TRUE (reply) << page;
        EXPECT_NE (reply->find ("Error 404"), std::string::npos) << page;
    }

    loopback::Connection connection (deviceAddress, 80);
    // A POST to a page that answers GET still gets 404, so the method counts as well as the path.
    ASSERT_TRUE (connection.Send ("POST /info HTTP/1.1\r\nHost:127.0.1.2\r\n\r\n"));
    const auto reply = connection.ReceiveOnce (std::chrono::milliseconds (5000));
    ASSERT_TRUE (reply);
    EXPECT_NE (reply->find ("Error 404"), std::string::npos);
}
} // namespace
