#pragma once

#include "SocketApi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace emulator
{
// The IPv4 networks of this network namespace, read once, and what the emulator may do
// with an address: it binds only loopback addresses and the addresses of a test's own veth
// interfaces (named "qtest..."), and sends only to such networks.
class LocalNetworks
{
public:
    static LocalNetworks Read();

    // Broadcast addresses of every local network that holds the address; for an address of
    // 127.0.0.0/8 that is 127.255.255.255, also when only 127.0.0.1 is configured.
    std::vector<in_addr> BroadcastAddressesOf (in_addr address) const;

    bool MayBind (in_addr address) const;
    bool MaySendTo (in_addr address) const;

    struct Entry
    {
        std::string interfaceName;
        uint32_t address = 0; // host byte order
        uint32_t mask = 0;
    };
    LocalNetworks() = default;
    explicit LocalNetworks (std::vector<Entry> entries);

private:
    std::vector<Entry> entries;
};

bool IsLoopback (in_addr address);
} // namespace emulator
