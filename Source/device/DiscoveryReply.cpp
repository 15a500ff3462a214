/*
 * Discovery rules without sockets: the reply text of a datagram, the serial in a reply that names
 * the short name, and the broadcast address, network membership and dotted form of 32-bit
 * host-order IPv4 addresses.
 */
#include "device/DiscoveryReply.h"

#include "core/Utf8.h"

namespace DiscoveryReply
{
std::string TextOf (const std::string& datagram) { return datagram.substr (0, datagram.find ('\0')); }

std::optional<std::string> SerialOf (const std::string& replyText, const std::string& shortName)
{
    // The serial becomes a text of the framework, which takes only well-formed UTF-8.
    if (! Utf8::IsWellFormed (replyText))
        return std::nullopt;

    const auto colon = replyText.find (':');
    if (colon == std::string::npos || shortName.empty())
        return std::nullopt;

    // rest starts at the colon itself, so a reply without a quote after it keeps the colon in the
    // serial. For example, dev:"1234"mini with short name "mini" gives the serial 1234.
    auto rest = replyText.substr (colon);
    const auto openingQuote = rest.find ('"');
    if (openingQuote != std::string::npos)
        rest.erase (0, openingQuote + 1);

    if (rest.find (shortName) == std::string::npos)
        return std::nullopt;

    return rest.substr (0, rest.find ('"'));
}

std::uint32_t BroadcastAddressOf (std::uint32_t address, std::uint32_t netmask, bool hasBroadcast)
{
    const auto network = address & netmask;
    return hasBroadcast ? (network | ~netmask) : network;
}

bool InNetworkOf (std::uint32_t adapterAddress, std::uint32_t netmask, std::uint32_t address)
{
    return (address & netmask) == (adapterAddress & netmask);
}

std::string DottedText (std::uint32_t address)
{
    return std::to_string ((address >> 24) & 0xffu) + "." + std::to_string ((address >> 16) & 0xffu) + "." +
           std::to_string ((address >> 8) & 0xffu) + "." + std::to_string (address & 0xffu);
}
} // namespace DiscoveryReply
