/*
 * Checks the two text helpers for the address display. FromFields sorts four typed fields into a
 * complete address, an incomplete one when a field is empty, or a malformed one for values over
 * 255, leading zeros, letters, dots or spaces; a valid set is joined with dots. MacPairs takes the
 * six byte pairs of a hardware address from a reply after its mac marker, with a space between the
 * two digits of each pair, or gives nothing.
 */
#include <gtest/gtest.h>

#include <string>

#include "editor/AddressTexts.h"

namespace
{
using AddressTexts::Typed;

struct FieldsCase
{
    std::array<std::string, 4> fields;
    Typed kind;
};

TEST (EditorAddressTexts, TypedFieldsAreAnAddressOnlyAsFourPlainOctets)
{
    const FieldsCase cases[] = {
        { { "192", "0", "2", "10" }, Typed::address },
        { { "0", "0", "0", "0" }, Typed::address },
        { { "255", "255", "255", "255" }, Typed::address },
        { { "192", "0", "2", "" }, Typed::incomplete },
        { { "", "", "", "" }, Typed::incomplete },
        { { "256", "0", "2", "10" }, Typed::malformed },
        { { "999", "0", "2", "10" }, Typed::malformed },
        { { "192", "00", "2", "10" }, Typed::malformed }, // leading zeros read as octal elsewhere
        { { "192", "0", "2", "010" }, Typed::malformed },
        { { "192", "0", "2", "1a" }, Typed::malformed },
        { { "192", "0", "2.1", "1" }, Typed::malformed },
        { { " 19", "0", "2", "1" }, Typed::malformed },
    };

    for (const auto& c : cases)
    {
        const auto typed = AddressTexts::FromFields (c.fields);
        EXPECT_EQ (typed.kind, c.kind) << c.fields[0] << "|" << c.fields[1] << "|" << c.fields[2] << "|" << c.fields[3];
    }

    EXPECT_EQ (AddressTexts::FromFields ({ "192", "0", "2", "10" }).address, "192.0.2.10");
}

TEST (EditorAddressTexts, TheHardwareAddressShowsAsSixPairsOrNotAtAll)
{
    // A complete reply: the six pairs follow the marker, and the other keys around it are ignored.
    const auto pairs = AddressTexts::MacPairs ("{SNR: \"QM00012345\", mac: \"00:1A:2B:3C:4D:5E\", dname: \"x\"}");
    ASSERT_TRUE (pairs.has_value());
    EXPECT_EQ (*pairs, (std::array<std::string, 6> { "0 0", "1 A", "2 B", "3 C", "4 D", "5 E" }));

    // Without the marker, or cut short inside the address, the labels stay as they are.
    for (const char* reply : { "", "mac", "{SNR: \"QM00012345\"}", "mac: \"00:1A:2B:3C:4D:5", "mac: \"" })
        EXPECT_FALSE (AddressTexts::MacPairs (reply).has_value()) << reply;
}
} // namespace
