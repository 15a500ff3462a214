/*
 * Tests DiscoveryReply's pure helpers with no sockets: finding the serial in a reply for a short
 * name, cutting a reply at its first zero byte, deriving an adapter's broadcast address, checking
 * a sender against the adapter's network, and writing an address as dotted text. Addresses come
 * from ip, which packs four octets, highest first, into one 32-bit value. Every table row carries
 * a label that names it when it fails.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "device/DiscoveryReply.h"

namespace
{
constexpr std::uint32_t ip (std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    // ip (192, 168, 1, 77) gives 0xC0A8014D.
    return (a << 24) | (b << 16) | (c << 8) | d;
}

struct ReplyCase
{
    const char* what;
    std::string reply;
    // nullopt means the reply must be rejected.
    std::optional<std::string> serial;
};

// By the table: the serial starts after the first colon, inside the first quote after it up to the
// next quote or the end, or without any quote it is everything from the colon on, colon included;
// the short name must appear after the colon, compared by exact case, even inside the quotes;
// invalid UTF-8 anywhere in the reply rejects it.
TEST (BroadcastReply, SerialRuleAcceptsOnlyRepliesNamingTheShortNameAfterTheColon)
{
    const ReplyCase cases[] = {
        { "quoted serial, then short name", "SNR:\"QM00012345\" QUELLM", "QM00012345" },
        { "a JSON-like reply", "{\"serial\":\"QM1\",\"device\":\"QUELLM\"}", "QM1" },
        { "first colon and first quote after it count", "a:b:\"QM2\" QUELLM", "QM2" },
        { "short name only before the colon", "QUELLM:\"QM3\" other", std::nullopt },
        { "quoted serial without short name", "SNR:\"QM4\"", std::nullopt },
        { "no colon", "QUELLM \"QM5\"", std::nullopt },
        { "colon but no quote: all from the colon", "SNR:QM6 QUELLM", ":QM6 QUELLM" },
        { "colon, no quote, no short name", "SNR:QM7 other", std::nullopt },
        { "no closing quote: the rest is the serial", "SNR:\"QM8 QUELLM", "QM8 QUELLM" },
        { "short name inside the quotes", "SNR:\"QUELLM-9\"", "QUELLM-9" },
        { "short name compared case by case", "SNR:\"QM10\" quellm", std::nullopt },
        { "empty serial still names the device", "SNR:\"\" QUELLM", "" },
        { "empty reply", "", std::nullopt },
        { "a serial in UTF-8", "SNR:\"QM\xc3\xa4\" QUELLM", "QM\xc3\xa4" },
        // The search keeps the serial in the framework's text class, which walks past the
        // end of a sequence cut short.
        { "a serial ending inside a UTF-8 sequence", "SNR:\"QM\xf0\x9f\" QUELLM", std::nullopt },
        { "a serial with a stray continuation byte", "SNR:\"QM\x80\" QUELLM", std::nullopt },
        { "a serial in an overlong form", "SNR:\"QM\xe0\x86\x9f\" QUELLM", std::nullopt },
        // Octal escapes end after three digits.
        { "a byte that starts no character", "SNR:\"QM\37712\" QUELLM", std::nullopt },
        { "a character cut short", "SNR:\"QM\303\" QUELLM", std::nullopt },
        { "bad UTF-8 before the colon", "\351SNR:\"QM13\" QUELLM", std::nullopt },
        { "a two-byte character", "SNR:\"QM\303\25114\" QUELLM", "QM\303\25114" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (DiscoveryReply::SerialOf (c.reply, "QUELLM"), c.serial) << c.what;
}

TEST (BroadcastReply, ReplyTextEndsAtTheFirstZeroByte)
{
    // The explicit length 17 keeps the bytes after the zero byte in the string; built from the
    // literal alone, the string would end at that byte.
    EXPECT_EQ (DiscoveryReply::TextOf (std::string ("SNR:\"QM1\"\0 QUELLM", 17)), "SNR:\"QM1\"");
    EXPECT_EQ (DiscoveryReply::TextOf ("SNR:\"QM1\" QUELLM"), "SNR:\"QM1\" QUELLM");
    // A zero first byte leaves empty text, and the short name behind it is gone.
    EXPECT_EQ (DiscoveryReply::TextOf (std::string ("\0QUELLM", 7)), "");

    // What follows a zero byte is no part of the text, bad UTF-8 included.
    EXPECT_EQ (
        DiscoveryReply::SerialOf (DiscoveryReply::TextOf (std::string ("SNR:\"QM1\" QUELLM\0\377", 18)), "QUELLM"),
        "QM1");

    // A zero byte that hides the short name makes the reply not count.
    EXPECT_FALSE (
        DiscoveryReply::SerialOf (DiscoveryReply::TextOf (std::string ("SNR:\"QM1\"\0QUELLM", 16)), "QUELLM"));
}

TEST (BroadcastReply, BroadcastAddressOfAnAdapter)
{
    struct Case
    {
        const char* what;
        std::uint32_t address, netmask;
        // When false, the adapter has no broadcast address and the network address is expected
        // instead.
        bool hasBroadcast;
        std::uint32_t expected;
    } const cases[] = {
        { "/24", ip (192, 168, 1, 77), ip (255, 255, 255, 0), true, ip (192, 168, 1, 255) },
        { "/24 without broadcast", ip (192, 168, 1, 77), ip (255, 255, 255, 0), false, ip (192, 168, 1, 0) },
        { "/8 loopback", ip (127, 0, 0, 1), ip (255, 0, 0, 0), true, ip (127, 255, 255, 255) },
        { "/20", ip (10, 78, 21, 9), ip (255, 255, 240, 0), true, ip (10, 78, 31, 255) },
        { "/31", ip (10, 0, 0, 1), ip (255, 255, 255, 254), true, ip (10, 0, 0, 1) },
        { "/32", ip (10, 0, 0, 5), ip (255, 255, 255, 255), true, ip (10, 0, 0, 5) },
        { "/32 without broadcast", ip (10, 0, 0, 5), ip (255, 255, 255, 255), false, ip (10, 0, 0, 5) },
        { "/0", ip (10, 0, 0, 5), 0, true, ip (255, 255, 255, 255) },
        { "/0 without broadcast", ip (10, 0, 0, 5), 0, false, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (DiscoveryReply::BroadcastAddressOf (c.address, c.netmask, c.hasBroadcast), c.expected) << c.what;
}

TEST (BroadcastReply, SenderMustBeInTheAdapterNetwork)
{
    struct Case
    {
        const char* what;
        std::uint32_t netmask, sender;
        bool inside;
    } const cases[] = {
        { "/24, same network", ip (255, 255, 255, 0), ip (192, 168, 1, 20), true },
        { "/24, neighbour network", ip (255, 255, 255, 0), ip (192, 168, 2, 20), false },
        { "/24, the broadcast address", ip (255, 255, 255, 0), ip (192, 168, 1, 255), true },
        { "/20, last block", ip (255, 255, 240, 0), ip (192, 168, 15, 1), true },
        { "/20, next block", ip (255, 255, 240, 0), ip (192, 168, 16, 1), false },
        { "/32, the adapter itself", ip (255, 255, 255, 255), ip (192, 168, 1, 77), true },
        { "/32, anyone else", ip (255, 255, 255, 255), ip (192, 168, 1, 78), false },
        { "/0, anyone", 0, ip (10, 0, 0, 1), true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (DiscoveryReply::InNetworkOf (ip (192, 168, 1, 77), c.netmask, c.sender), c.inside) << c.what;
}

TEST (BroadcastReply, DottedTextHasNoLeadingZeros)
{
    EXPECT_EQ (DiscoveryReply::DottedText (0), "0.0.0.0");
    EXPECT_EQ (DiscoveryReply::DottedText (ip (10, 0, 0, 7)), "10.0.0.7");
    EXPECT_EQ (DiscoveryReply::DottedText (ip (10, 78, 0, 2)), "10.78.0.2");
    EXPECT_EQ (DiscoveryReply::DottedText (ip (255, 255, 255, 255)), "255.255.255.255");
}
} // namespace
