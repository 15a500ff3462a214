#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// The texts the plug-in exchanges with the device over HTTP, as pure functions: the
// request it sends and the values it reads out of the raw replies (headers included).
// A reader finds the first occurrence of its marker and reads a fixed number of
// characters at a fixed distance from the marker's first character.
namespace DeviceProtocol
{
using Ipv4 = std::array<std::uint8_t, 4>;

constexpr int httpPort = 80;
constexpr const char* notFoundText = "Error 404";

// The one GET request per connection: request line, "Host:" with no blank before
// the address, "Content-Length:0", "Connection: close", an empty line; CR LF ends
// every line.
std::string RequestText (const std::string& page, const std::string& address);

// Exactly four decimal octets 0..255 separated by dots, nothing before or after.
// Refuses the forms a lenient parser takes for other addresses: fewer parts
// ("127.1"), a single number, leading zeros (octal elsewhere) and hexadecimal.
std::optional<Ipv4> ParseIpv4 (const std::string& text);

// The device's page for requests it does not serve.
bool IsNotFound (const std::string& reply);

// Each reader answers nothing when its marker is missing, and an empty (or shorter)
// text when the reply ends before (or within) the value.

// "/dinfo": the 10 characters after "{SNR: " and its opening quote.
std::optional<std::string> SerialFromDinfo (const std::string& reply);

// "/dinfo": up to 30 characters after "dname:", a blank and the opening quote, cut
// before the first double quote.
std::optional<std::string> DeviceNameFromDinfo (const std::string& reply);

// "/dinfo": up to 17 characters after "mac:", a blank and the opening quote.
std::optional<std::string> MacFromDinfo (const std::string& reply);

// "/info": the 5 characters after "port", the closing quote, the colon and a blank,
// read as an int the way StringToInt reads it (0 when they hold no number).
std::optional<int> PortFromInfo (const std::string& reply);

// "/balance": the up to 5 characters after the first `e": ` and one more character,
// read as a float. Nothing when that marker is missing or starts the reply, when the
// reply ends first, or when the text holds no number.
std::optional<float> BalanceFromReply (const std::string& reply);
} // namespace DeviceProtocol
