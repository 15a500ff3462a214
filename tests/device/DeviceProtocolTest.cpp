/*
 * Tests the DeviceProtocol helpers that build request text and read device replies. One group
 * checks the exact GET text and strict IPv4 parsing. Another checks detection of a "not found"
 * reply. The rest check how the dinfo, info and balance readers find a marker, read a fixed span
 * after it, and report a missing marker as nullopt.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "device/DeviceProtocol.h"

using namespace DeviceProtocol;

namespace
{
// The start of a "/dinfo" reply as the device words it; the readers count from the
// markers' first characters, so the quote and blank placement matters.
const std::string dinfoReply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n"
                               "{SNR: \"QM00012345\", dname: \"Quellm Studio\", mac: \"02:00:00:00:00:01\", "
                               "type: \"QUELLM\"}";
} // namespace

TEST (DeviceProtocol, RequestTextIsByteExact)
{
    // The Host header has no blank after its colon while Connection has one, so the comparison
    // pins every byte.
    EXPECT_EQ (RequestText ("/dinfo", "127.0.0.2"),
               "GET /dinfo HTTP/1.1\r\nHost:127.0.0.2\r\nContent-Length:0\r\nConnection: close\r\n\r\n");
    // The path is copied as given, query text and "1e-05" included.
    EXPECT_EQ (RequestText ("/knob?0/0.5/3/1e-05/", "10.1.2.3"),
               "GET /knob?0/0.5/3/1e-05/ HTTP/1.1\r\nHost:10.1.2.3\r\nContent-Length:0\r\nConnection: close\r\n\r\n");
}

TEST (DeviceProtocol, StrictIpv4AcceptsOnlyFourPlainDecimalOctets)
{
    EXPECT_EQ (ParseIpv4 ("127.0.0.2"), (Ipv4 { 127, 0, 0, 2 }));
    EXPECT_EQ (ParseIpv4 ("0.0.0.0"), (Ipv4 { 0, 0, 0, 0 }));
    EXPECT_EQ (ParseIpv4 ("255.255.255.255"), (Ipv4 { 255, 255, 255, 255 }));
    EXPECT_EQ (ParseIpv4 ("192.168.100.10"), (Ipv4 { 192, 168, 100, 10 }));

    // Most of these are addresses to inet_addr or inet_aton, which would connect
    // somewhere else than the text shows.
    const std::vector<std::string> refused { "",           "garbage",     "1.2.3",      "127.1",
                                             "2130706434", "1.2.3.4.5",   "1.2.3.4.",   ".1.2.3.4",
                                             "1..2.3",     "256.0.0.1",   "1.2.3.1000", "010.0.0.1",
                                             "127.0.0.02", "00.0.0.0",    "0x7f.0.0.1", "1.2.3.-4",
                                             "+1.2.3.4",   "1.2.3.4\r\n", "1.2.3.4\n",  " 1.2.3.4",
                                             "1.2.3.4 ",   "1.2.3.4/24",  "1.2.3.4:80", std::string ("1.2.3.4\0", 8) };

    // The stream message names the text that got through, since the loop itself shows no case.
    for (const auto& text : refused)
        EXPECT_EQ (ParseIpv4 (text), std::nullopt) << "accepted \"" << text << "\"";
}

TEST (DeviceProtocol, NotFoundIsASubstringAnywhere)
{
    EXPECT_TRUE (IsNotFound ("HTTP/1.1 404 Not Found\r\n\r\n<h1>Error 404</h1>"));
    EXPECT_TRUE (IsNotFound ("Error 404"));
    // The 404 status line alone does not count: only the full "Error 404" text does, and "Error
    // 40" falls one character short.
    EXPECT_FALSE (IsNotFound ("HTTP/1.1 404 Not Found\r\n\r\nError 40"));
    EXPECT_FALSE (IsNotFound (""));
}

TEST (DeviceProtocol, DinfoValuesAreReadAtTheirDistanceFromTheMarkers)
{
    EXPECT_EQ (SerialFromDinfo (dinfoReply), "QM00012345");
    EXPECT_EQ (DeviceNameFromDinfo (dinfoReply), "Quellm Studio");
    EXPECT_EQ (MacFromDinfo (dinfoReply), "02:00:00:00:00:01");
}

TEST (DeviceProtocol, FirstOccurrenceOfAMarkerCounts)
{
    // Each reader stops at the first copy of its marker, so the later SNR and dname values are
    // never reached.
    const std::string twice = "{SNR: \"AAAAAAAAAA\" {SNR: \"BBBBBBBBBB\" dname: \"first\" dname: \"second\"";
    EXPECT_EQ (SerialFromDinfo (twice), "AAAAAAAAAA");
    EXPECT_EQ (DeviceNameFromDinfo (twice), "first");
}

TEST (DeviceProtocol, ValuesAtTheEndOfTheReplyAreShortOrEmpty)
{
    struct Case
    {
        const char* reply;
        std::optional<std::string> serial, name, mac;
    };

    // A value that runs off the end of the reply comes back short or empty, never nullopt. nullopt
    // means the marker itself was not found, as with "" and "no markers at all".
    const Case cases[] = {
        { "", std::nullopt, std::nullopt, std::nullopt },
        { "no markers at all", std::nullopt, std::nullopt, std::nullopt },
        { "{SNR: \"QM00", "QM00", std::nullopt, std::nullopt },
        { "{SNR: \"", "", std::nullopt, std::nullopt },
        { "{SNR: ", "", std::nullopt, std::nullopt },
        { "dname: \"Open ended", std::nullopt, "Open ended", std::nullopt },
        { "dname: \"", std::nullopt, "", std::nullopt },
        { "dname:", std::nullopt, "", std::nullopt },
        { "mac: \"02:00", std::nullopt, std::nullopt, "02:00" },
        { "mac:", std::nullopt, std::nullopt, "" },
    };

    for (const auto& c : cases)
    {
        // Labels any failure with the reply under test, since one loop runs every case.
        SCOPED_TRACE (c.reply);
        EXPECT_EQ (SerialFromDinfo (c.reply), c.serial);
        EXPECT_EQ (DeviceNameFromDinfo (c.reply), c.name);
        EXPECT_EQ (MacFromDinfo (c.reply), c.mac);
    }
}

TEST (DeviceProtocol, DeviceNameIsCutAtAQuoteOrAfterThirtyCharacters)
{
    EXPECT_EQ (DeviceNameFromDinfo ("dname: \"A\"B\""), "A");
    EXPECT_EQ (DeviceNameFromDinfo ("dname: \"\"rest"), "");
    // With 29 characters the closing quote ends the name, while 40 characters are cut at 30 before
    // any quote is seen.
    EXPECT_EQ (DeviceNameFromDinfo ("dname: \"" + std::string (29, 'x') + "\""), std::string (29, 'x'));
    EXPECT_EQ (DeviceNameFromDinfo ("dname: \"" + std::string (40, 'y') + "\""), std::string (30, 'y'));
}

TEST (DeviceProtocol, PortIsTheNumberInTheFiveCharactersAfterPort)
{
    EXPECT_EQ (PortFromInfo ("{\"name\": \"x\", \"port\": 4100, \"comp\": 1}"), 4100);
    EXPECT_EQ (PortFromInfo ("\"port\": 65535}"), 65535);
    // Only five characters are read.
    EXPECT_EQ (PortFromInfo ("\"port\": 123456"), 12345);
    EXPECT_EQ (PortFromInfo ("\"port\": 41"), 41);
    // A quoted value gives 0 rather than nullopt. The marker was found, but the read characters do
    // not start with a number; the bare word port behaves the same way.
    EXPECT_EQ (PortFromInfo ("\"port\": \"41\""), 0);
    EXPECT_EQ (PortFromInfo ("\"port\": "), 0);
    EXPECT_EQ (PortFromInfo ("port"), 0);
    // Only an absent marker gives nullopt.
    EXPECT_EQ (PortFromInfo ("{\"name\": \"x\", \"comp\": 1}"), std::nullopt);
}

TEST (DeviceProtocol, BalanceIsReadAfterTheFirstMarkerBeyondTheStart)
{
    struct Case
    {
        const char* reply;
        std::optional<float> balance;
    };

    // Worked cases: "0.123456" keeps its first five characters, "0.123". In "3.25" the character
    // taken for a quote is the 3, leaving ".25" and so 0.25. A reply that opens with the marker
    // yields nothing, because only a later marker counts.
    const Case cases[] = {
        { "{\"balance\": \"0.25\"}", 0.25f },      { "{\"balance\": \"-0.5\"}", -0.5f },
        { "{\"balance\": \"0.123456\"}", 0.123f },                                       // five characters
        { "{\"balance\": \"1e-05\"}", 1e-05f },    { "{\"balance\": \"", std::nullopt }, // ends before the value
        { "{\"balance\": \"x\"}", std::nullopt },                                        // no number
        { "e\": \"0.5\"", std::nullopt },                                                // the marker starts the reply
        { "{\"balance\": 3.25}", 0.25f }, // the skipped character is taken for a quote
        { "{\"value\" 1}", std::nullopt },         { "", std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reply);
        const auto balance = BalanceFromReply (c.reply);
        // This ASSERT returns from the whole test on a mismatch, so later cases are not run. It
        // also keeps the dereference below from touching an empty optional.
        ASSERT_EQ (balance.has_value(), c.balance.has_value());
        if (balance)
        {
            // A float comparison absorbs the rounding of values like 0.123 and 1e-05.
            EXPECT_FLOAT_EQ (*balance, *c.balance);
        }
    }
}
