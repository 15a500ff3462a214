/*
 * Checks each HttpFault mode of the device emulator from the client side, using the plain loopback
 * client and the separate readings parser rather than the emulator's own code. Before each test
 * the fixture starts one quiet device at deviceAddress. Each test then picks a mode with
 * SetHttpFault and looks at connections, replies and the requests the emulator recorded. Setting
 * HttpFault::none returns the device to normal serving, which some tests use to compare an altered
 * reply against a normal one.
 */
#include "EmulatorTest.h"

using emulator::HttpFault;
using loopback::GetOneReceive;
using loopback::GetUntilClose;

namespace
{
class HttpFaultsTest : public EmulatorTest
{
protected:
    void SetUp() override
    {
        EmulatorTest::SetUp();
        // If the base SetUp failed fatally, stop here so no device is added to a broken fixture.
        if (HasFatalFailure())
            return;
        device = &AddDevice (QuietConfig());
        ASSERT_TRUE (device->Start()) << device->LastError();
    }

    emulator::DeviceEmulator* device = nullptr;
};

TEST_F (HttpFaultsTest, NoListenerRefusesConnectionsUntilTheFaultIsCleared)
{
    device->SetHttpFault (HttpFault::noListener);
    // Polled with Eventually, because the listener may close some time after SetHttpFault returns.
    EXPECT_TRUE (Eventually ([] { return ! loopback::CanConnect (deviceAddress, 80); }));

    device->SetHttpFault (HttpFault::none);
    EXPECT_TRUE (Eventually ([] { return loopback::CanConnect (deviceAddress, 80); }));
    // Reconnecting is not enough: a real request must also get data back.
    EXPECT_TRUE (GetOneReceive (deviceAddress, "/dinfo"));
}

TEST_F (HttpFaultsTest, NoListenerBeforeStartBindsNothing)
{
    // A second device on its own address, so the fixture's device on port 80 is untouched. The
    // mode is set before Start to show that Start still succeeds while binding no HTTP listener.
    auto& silent = AddDevice (QuietConfig ("127.0.1.3"));
    silent.SetHttpFault (HttpFault::noListener);
    ASSERT_TRUE (silent.Start()) << silent.LastError();
    EXPECT_FALSE (loopback::CanConnect ("127.0.1.3", 80));
}

TEST_F (HttpFaultsTest, AcceptNeverAnswerReadsTheRequestAndHoldsTheConnection)
{
    device->SetHttpFault (HttpFault::acceptNeverAnswer);
    loopback::Connection connection (deviceAddress, 80);
    ASSERT_TRUE (connection.Send (loopback::PluginRequest ("/dinfo", deviceAddress)));

    // ReceiveOnce returns nullopt only when the wait runs out. A close would give an empty string
    // and a reply a non-empty one, so nullopt after 500 ms means neither happened.
    EXPECT_FALSE (connection.ReceiveOnce (std::chrono::milliseconds (500))) << "neither a reply nor a close";
    // The request still counts as received, because the emulator read it before holding the
    // connection.
    EXPECT_TRUE (Eventually ([&] { return device->Requests().size() == 1; }));
}

TEST_F (HttpFaultsTest, CloseWithoutReplyClosesAtOnce)
{
    device->SetHttpFault (HttpFault::closeWithoutReply);
    const auto reply = GetOneReceive (deviceAddress, "/dinfo");
    ASSERT_TRUE (reply);
    // An empty string means the peer closed. Nullopt would mean the 5 s wait ran out instead.
    EXPECT_TRUE (reply->empty());
    EXPECT_EQ (device->Requests().size(), 1u);
}

TEST_F (HttpFaultsTest, SplitReplyCutsTheFirstReceiveButNotTheWhole)
{
    // The reference reply is taken while the device serves normally, and it is read up to the
    // close.
    const auto unsplit = GetUntilClose (deviceAddress, "/dinfo");
    ASSERT_TRUE (unsplit);
    device->SetHttpFault (HttpFault::splitReply);

    const auto firstPart = GetOneReceive (deviceAddress, "/dinfo");
    ASSERT_TRUE (firstPart);
    EXPECT_FALSE (firstPart->empty());
    EXPECT_LT (firstPart->size(), unsplit->size());
    // The first part must be a prefix of the normal reply. For example, if the normal reply has
    // 300 bytes and the first receive gives 120, those 120 must equal bytes 0 to 119.
    EXPECT_EQ (unsplit->compare (0, firstPart->size(), *firstPart), 0);

    // Reading until the close must reassemble the split reply into exactly the normal one.
    EXPECT_EQ (GetUntilClose (deviceAddress, "/dinfo"), unsplit);
}

TEST_F (HttpFaultsTest, ShortDinfoIs199CharactersAndStillHoldsSerialAndShortName)
{
    device->SetHttpFault (HttpFault::shortDinfo);
    const auto reply = GetOneReceive (deviceAddress, "/dinfo");
    ASSERT_TRUE (reply);
    // Exactly 199 bytes in one receive, yet the serial at its fixed offset and the short name must
    // still be readable.
    EXPECT_EQ (reply->size(), 199u);
    EXPECT_EQ (readings::Serial (*reply), "QM00012345");
    EXPECT_NE (reply->find ("QUELLM"), std::string::npos);
}

TEST_F (HttpFaultsTest, NotFoundFaultsRefuseOnlyTheirPage)
{
    struct Case
    {
        HttpFault fault;
        const char* refused;
        const char* served;
    };
    // Each case refuses one page and must still serve the other, so the two modes are checked as
    // mirror images.
    for (const auto& item :
         { Case { HttpFault::notFoundInfo, "/info", "/dinfo" }, Case { HttpFault::notFoundDinfo, "/dinfo", "/info" } })
    {
        device->SetHttpFault (item.fault);
        const auto refused = GetUntilClose (deviceAddress, item.refused);
        const auto served = GetUntilClose (deviceAddress, item.served);
        // Both replies are read until the close, so a 404 marker anywhere in the body is found.
        ASSERT_TRUE (refused && served);
        EXPECT_NE (refused->find ("Error 404"), std::string::npos) << item.refused;
        EXPECT_EQ (served->find ("Error 404"), std::string::npos) << item.served;
    }
}

TEST_F (HttpFaultsTest, MissingPortAndMissingShortNameLeaveTheRestIntact)
{
    device->SetHttpFault (HttpFault::missingPort);
    const auto info = GetUntilClose (deviceAddress, "/info");
    ASSERT_TRUE (info);
    EXPECT_EQ (info->find ("port"), std::string::npos);
    // Dropping the port entry must not shift the table: record 10's second number still equals
    // control 10's maximum, and clip still parses as 0.
    EXPECT_EQ (readings::ParseState (*info).records[10][1], device->GetControl (10).maximum);
    EXPECT_EQ (readings::ParseState (*info).clip, 0);

    device->SetHttpFault (HttpFault::missingShortName);
    const auto dinfo = GetOneReceive (deviceAddress, "/dinfo");
    ASSERT_TRUE (dinfo);
    EXPECT_EQ (dinfo->find ("QUELLM"), std::string::npos);
    // Removing the short name must not make the reply shorter than 200 bytes, and the serial must
    // still be found.
    EXPECT_GE (dinfo->size(), 200u);
    EXPECT_EQ (readings::Serial (*dinfo), "QM00012345");
}
} // namespace
