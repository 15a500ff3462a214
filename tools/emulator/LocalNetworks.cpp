#include "LocalNetworks.h"

#include <arpa/inet.h>
#include <ifaddrs.h>

#include <algorithm>

namespace emulator
{
namespace
{
bool IsTestInterface (const std::string& name) { return name.rfind ("qtest", 0) == 0; }

void AddOnce (std::vector<in_addr>& list, uint32_t hostOrder)
{
    in_addr address {};
    address.s_addr = htonl (hostOrder);
    const auto same = [&] (const in_addr& other) { return other.s_addr == address.s_addr; };
    if (std::none_of (list.begin(), list.end(), same))
        list.push_back (address);
}
} // namespace

bool IsLoopback (in_addr address) { return (ntohl (address.s_addr) >> 24) == 127; }

LocalNetworks::LocalNetworks (std::vector<Entry> entries) : entries (std::move (entries)) {}

LocalNetworks LocalNetworks::Read()
{
    std::vector<Entry> entries;
    ifaddrs* list = nullptr;
    if (::getifaddrs (&list) != 0)
        return LocalNetworks (entries);

    for (auto* item = list; item != nullptr; item = item->ifa_next)
    {
        if (item->ifa_addr == nullptr || item->ifa_netmask == nullptr || item->ifa_addr->sa_family != AF_INET)
            continue;
        Entry entry;
        entry.interfaceName = item->ifa_name;
        entry.address = ntohl (reinterpret_cast<const sockaddr_in*> (item->ifa_addr)->sin_addr.s_addr);
        entry.mask = ntohl (reinterpret_cast<const sockaddr_in*> (item->ifa_netmask)->sin_addr.s_addr);
        entries.push_back (entry);
    }
    ::freeifaddrs (list);
    return LocalNetworks (std::move (entries));
}

std::vector<in_addr> LocalNetworks::BroadcastAddressesOf (in_addr address) const
{
    const uint32_t own = ntohl (address.s_addr);
    std::vector<in_addr> result;
    for (const auto& entry : entries)
        if ((own & entry.mask) == (entry.address & entry.mask))
            AddOnce (result, (own & entry.mask) | ~entry.mask);
    if (IsLoopback (address))
        AddOnce (result, 0x7fffffffu);
    return result;
}

bool LocalNetworks::MayBind (in_addr address) const
{
    if (IsLoopback (address))
        return true;
    const uint32_t wanted = ntohl (address.s_addr);
    return std::any_of (entries.begin(), entries.end(),
                        [&] (const Entry& entry)
                        { return entry.address == wanted && IsTestInterface (entry.interfaceName); });
}

bool LocalNetworks::MaySendTo (in_addr address) const
{
    if (IsLoopback (address))
        return true;
    const uint32_t target = ntohl (address.s_addr);
    return std::any_of (entries.begin(), entries.end(),
                        [&] (const Entry& entry) {
                            return IsTestInterface (entry.interfaceName) &&
                                   (target & entry.mask) == (entry.address & entry.mask);
                        });
}
} // namespace emulator
