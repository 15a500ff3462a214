#include "editor/AddressTexts.h"

#include "device/DeviceProtocol.h"

namespace AddressTexts
{
namespace
{
constexpr std::size_t macLength = 17;
}

TypedAddress FromFields (const std::array<std::string, 4>& fields)
{
    TypedAddress typed;
    for (const auto& field : fields)
        if (field.empty())
            return typed;

    typed.address = fields[0] + "." + fields[1] + "." + fields[2] + "." + fields[3];
    // The device link takes only strict dotted addresses; anything else would be looked up
    // or read in another base by the system.
    typed.kind = DeviceProtocol::ParseIpv4 (typed.address) ? Typed::address : Typed::malformed;
    return typed;
}

std::optional<std::array<std::string, 6>> MacPairs (const std::string& dinfoReply)
{
    const auto mac = DeviceProtocol::MacFromDinfo (dinfoReply);
    if (! mac || mac->size() < macLength)
        return std::nullopt;

    std::array<std::string, 6> pairs;
    for (std::size_t k = 0; k < pairs.size(); ++k)
        pairs[k] = std::string (1, (*mac)[3 * k]) + " " + (*mac)[3 * k + 1];
    return pairs;
}
} // namespace AddressTexts
