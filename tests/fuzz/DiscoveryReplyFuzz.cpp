// A datagram that answers the discovery greeting, and the sender's address, as the
// device search reads them.
#include "FuzzRequire.h"
#include "core/Utf8.h"
#include "device/DeviceProtocol.h"
#include "device/DiscoveryReply.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string datagram (reinterpret_cast<const char*> (data), size);

    const auto text = DiscoveryReply::TextOf (datagram);
    FUZZ_REQUIRE (text.find ('\0') == std::string::npos && datagram.compare (0, text.size(), text) == 0);

    const std::string shortName = "QUELLM";
    if (const auto serial = DiscoveryReply::SerialOf (text, shortName))
    {
        FUZZ_REQUIRE (serial->find ('"') == std::string::npos);
        // The device search keeps the serial in the framework's text class.
        FUZZ_REQUIRE (Utf8::IsWellFormed (*serial));
        FUZZ_REQUIRE (text.find (*serial) != std::string::npos);
        FUZZ_REQUIRE (text.find (shortName) != std::string::npos);
    }

    // The first four bytes as the sender's address: the dotted text names it exactly.
    if (size >= 4)
    {
        std::uint32_t sender = 0;
        std::memcpy (&sender, data, 4);
        const auto dotted = DiscoveryReply::DottedText (sender);
        const auto parsed = DeviceProtocol::ParseIpv4 (dotted);
        FUZZ_REQUIRE (parsed && (static_cast<std::uint32_t> ((*parsed)[0]) << 24 | (*parsed)[1] << 16 |
                                 (*parsed)[2] << 8 | (*parsed)[3]) == sender);
    }
    return 0;
}
