#pragma once

#include <array>
#include <optional>
#include <string>

// The texts of the editor's address page and address display, as pure functions.
namespace AddressTexts
{
enum class Typed
{
    incomplete, // a field is empty: the search looks for the device itself
    malformed,  // not an address the device can have: nothing may be sent to it
    address
};

struct TypedAddress
{
    Typed kind = Typed::incomplete;
    std::string address; // the four fields joined by dots (also when malformed)
};

// The address the user typed into the four octet fields.
TypedAddress FromFields (const std::array<std::string, 4>& fields);

// What the page says when the typed address is no address.
constexpr const char* malformedText = "That is no address: type four numbers from 0 to 255, without leading zeros";

// The hardware address of a "/dinfo" reply as the display shows it: six texts, each the
// two characters of one byte with a blank between them ("0 0", "1 A", ...). Nothing when
// the reply holds no whole address.
std::optional<std::array<std::string, 6>> MacPairs (const std::string& dinfoReply);
} // namespace AddressTexts
