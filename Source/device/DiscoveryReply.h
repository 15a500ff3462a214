#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The rules of the discovery, free of sockets: what a reply means and where the
// greeting goes. Addresses are IPv4 in host byte order.
namespace DiscoveryReply
{
// The reply as text: its bytes up to the first zero byte.
std::string TextOf (const std::string& datagram);

// The serial of a reply that names the device short name, else nothing; a reply that
// is not valid UTF-8 names nothing. The serial
// follows the first double quote after the first colon and ends at the next double
// quote; without a quote after the colon the whole text from the colon is the serial.
// The short name must stand in the text from the start of the serial to the end. A serial
// that is not well-formed UTF-8 is refused: the search keeps it in the framework's text class.
std::optional<std::string> SerialOf (const std::string& replyText, const std::string& shortName);

// The address that reaches every host of the adapter's network; the network address
// itself when the adapter has no broadcast address.
std::uint32_t BroadcastAddressOf (std::uint32_t address, std::uint32_t netmask, bool hasBroadcast);

// True when the address lies in the network of the adapter address and netmask.
bool InNetworkOf (std::uint32_t adapterAddress, std::uint32_t netmask, std::uint32_t address);

// Four decimal octets joined by dots, without leading zeros.
std::string DottedText (std::uint32_t address);
} // namespace DiscoveryReply
