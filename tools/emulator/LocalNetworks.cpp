/*
 * Reads every IPv4 address and netmask from the platform's interface list into host-order entries.
 * From these entries it answers which broadcast addresses cover an address and whether an address
 * may be bound or sent to. Loopback is always allowed; anything else must belong to an interface
 * whose name begins "qtest". When reading the interfaces fails, the list is empty and only
 * loopback passes.
 */
#include "LocalNetworks.h"

#if defined(_WIN32)
#include <iphlpapi.h>

#include <memory>
#else
#include <ifaddrs.h>
#endif

#include <algorithm>

namespace emulator
{
namespace
{
// rfind anchored at 0 matches only at the start, which makes it a starts-with test.
bool IsTestInterface (const std::string& name) { return name.rfind ("qtest", 0) == 0; }

void AddOnce (std::vector<in_addr>& list, uint32_t hostOrder)
{
    in_addr address {};
    // AddOnce takes host order, stores network order, and skips an address already in the list.
    address.s_addr = htonl (hostOrder);
    const auto same = [&] (const in_addr& other) { return other.s_addr == address.s_addr; };
    if (std::none_of (list.begin(), list.end(), same))
        list.push_back (address);
}
} // namespace

// Any address whose top octet is 127 counts.
bool IsLoopback (in_addr address) { return (ntohl (address.s_addr) >> 24) == 127; }

LocalNetworks::LocalNetworks (std::vector<Entry> entries) : entries (std::move (entries)) {}

#if defined(_WIN32)
// Under wine these are the Linux namespace's interfaces, loopback included, as getifaddrs
// lists them; the adapter's name is the interface's.
LocalNetworks LocalNetworks::Read()
{
    std::vector<Entry> entries;
    ULONG size = 16 * 1024;
    std::unique_ptr<unsigned char[]> storage;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    // On overflow the call writes the size it needs into size, so the next attempt allocates that.
    // The first attempt uses 16 KiB, and there are four attempts at most.
    for (int attempt = 0; attempt < 4 && result == ERROR_BUFFER_OVERFLOW; ++attempt)
    {
        storage = std::make_unique<unsigned char[]> (size);
        result = ::GetAdaptersAddresses (AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST, nullptr,
                                         reinterpret_cast<IP_ADAPTER_ADDRESSES*> (storage.get()), &size);
    }
    // Any other failure, or a buffer still too small after four attempts, gives an empty list.
    if (result != NO_ERROR)
        return LocalNetworks (entries);

    for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*> (storage.get()); adapter != nullptr;
         adapter = adapter->Next)
        for (auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr; unicast = unicast->Next)
        {
            const auto* address = unicast->Address.lpSockaddr;
            if (address == nullptr || address->sa_family != AF_INET)
                continue;
            const auto prefix = unicast->OnLinkPrefixLength;
            Entry entry;
            // Interface names are ASCII ("lo", "qtest0").
            for (auto* c = adapter->FriendlyName; c != nullptr && *c != 0; ++c)
                entry.interfaceName += static_cast<char> (*c);
            entry.address = ntohl (reinterpret_cast<const sockaddr_in*> (address)->sin_addr.s_addr);
            // A prefix of 24 gives ~0xff = 0xffffff00. Prefix 0 is special-cased because shifting
            // by 32 bits is undefined.
            entry.mask = prefix == 0 ? 0u : prefix >= 32 ? 0xffffffffu : ~((1u << (32 - prefix)) - 1u);
            entries.push_back (entry);
        }
    return LocalNetworks (std::move (entries));
}
#else
LocalNetworks LocalNetworks::Read()
{
    std::vector<Entry> entries;
    ifaddrs* list = nullptr;
    if (::getifaddrs (&list) != 0)
        return LocalNetworks (entries);

    for (auto* item = list; item != nullptr; item = item->ifa_next)
    {
        // Interfaces without an IPv4 address or netmask are skipped.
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
#endif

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
    // Binding needs an exact address of a qtest interface; merely lying inside its network is not
    // enough.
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
                            // Sending accepts any target inside a qtest interface's network, its
                            // broadcast address included.
                            return IsTestInterface (entry.interfaceName) &&
                                   (target & entry.mask) == (entry.address & entry.mask);
                        });
}
} // namespace emulator
