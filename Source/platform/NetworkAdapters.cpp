/*
 * Lists the machine's IPv4 addresses, each with its netmask and whether its adapter can broadcast:
 * GetAdaptersAddresses on Windows, getifaddrs elsewhere. Both paths skip adapters that are down or
 * loopback, and both convert addresses to host byte order. On Windows, helpers turn the wide
 * friendly name into UTF-8, a prefix length into a mask and the adapter type into the broadcast
 * flag. Elsewhere the mask, name and flag come straight from each interface entry.
 */
#include "platform/NetworkAdapters.h"

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#else
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#endif

#include <memory>

#if defined(_WIN32)
namespace
{
// With -1 as the length, the sizing call counts the terminating zero. A size of 1 is therefore an
// empty string, and the terminator is cut off again after the filling call.
std::string Utf8 (const wchar_t* text)
{
    if (text == nullptr || *text == 0)
        return {};
    const int size = WideCharToMultiByte (CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string result (static_cast<std::size_t> (size), '\0');
    WideCharToMultiByte (CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
    result.resize (static_cast<std::size_t> (size - 1));
    return result;
}

// Example: a prefix of 24 gives ~((1 << 8) - 1) = 0xffffff00. Prefixes of 0 and of 32 or more are
// handled apart, since shifting a 32-bit value by 32 is undefined.
std::uint32_t PrefixToNetmask (unsigned prefixLength)
{
    return prefixLength == 0 ? 0u : prefixLength >= 32 ? 0xffffffffu : ~((1u << (32 - prefixLength)) - 1u);
}

// Point-to-point links have no broadcast address; every other kind of adapter Windows
// lists (Ethernet, Wi-Fi, virtual switches) does.
bool CanBroadcast (IFTYPE type) { return type != IF_TYPE_PPP && type != IF_TYPE_TUNNEL; }
} // namespace
#endif

namespace NetworkAdapters
{
std::vector<AdapterAddress> ListIPv4()
{
#if defined(_WIN32)
    // Anycast, multicast and DNS-server lists are not needed here, which keeps the reply smaller.
    constexpr ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;

    // The list can grow between the call that sizes it and the one that fills it.
    ULONG size = 16 * 1024;
    std::unique_ptr<unsigned char[]> storage;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    // On ERROR_BUFFER_OVERFLOW the call writes the size it needs into size, so each retry
    // allocates that much. After four overflows the result is still an error and the list comes
    // back empty.
    for (int attempt = 0; attempt < 4 && result == ERROR_BUFFER_OVERFLOW; ++attempt)
    {
        storage = std::make_unique<unsigned char[]> (size);
        result = GetAdaptersAddresses (AF_INET, flags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*> (storage.get()),
                                       &size);
    }
    if (result != NO_ERROR)
        return {};

    std::vector<AdapterAddress> adapters;
    for (auto* entry = reinterpret_cast<const IP_ADAPTER_ADDRESSES*> (storage.get()); entry != nullptr;
         entry = entry->Next)
    {
        if (entry->OperStatus != IfOperStatusUp || entry->IfType == IF_TYPE_SOFTWARE_LOOPBACK)
            continue;

        // One adapter may carry several IPv4 addresses; each becomes its own entry, repeating the
        // adapter's name and broadcast flag.
        for (auto* unicast = entry->FirstUnicastAddress; unicast != nullptr; unicast = unicast->Next)
        {
            const auto* socketAddress = unicast->Address.lpSockaddr;
            if (socketAddress == nullptr || socketAddress->sa_family != AF_INET)
                continue;

            AdapterAddress adapter;
            // ntohl turns the address from network order into the host order that AdapterAddress
            // holds.
            adapter.address = ntohl (reinterpret_cast<const sockaddr_in*> (socketAddress)->sin_addr.s_addr);
            adapter.netmask = PrefixToNetmask (unicast->OnLinkPrefixLength);
            adapter.hasBroadcast = CanBroadcast (entry->IfType);
            adapter.name = Utf8 (entry->FriendlyName);
            adapters.push_back (adapter);
        }
    }
    return adapters;
#else
    ifaddrs* first = nullptr;
    if (getifaddrs (&first) != 0)
        return {};

    // From here on, freeifaddrs runs on every return.
    const std::unique_ptr<ifaddrs, decltype (&freeifaddrs)> owner (first, &freeifaddrs);

    std::vector<AdapterAddress> adapters;
    for (const ifaddrs* entry = first; entry != nullptr; entry = entry->ifa_next)
    {
        // getifaddrs gives one entry per address and family, and some entries lack an address or a
        // netmask; only IPv4 entries with both are kept.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || entry->ifa_netmask == nullptr)
            continue;

        if ((entry->ifa_flags & IFF_LOOPBACK) != 0 || (entry->ifa_flags & IFF_UP) == 0)
            continue;

        AdapterAddress adapter;
        adapter.address = ntohl (reinterpret_cast<const sockaddr_in*> (entry->ifa_addr)->sin_addr.s_addr);
        adapter.netmask = ntohl (reinterpret_cast<const sockaddr_in*> (entry->ifa_netmask)->sin_addr.s_addr);
        // Here the interface's own flag decides, rather than its type as on Windows.
        adapter.hasBroadcast = (entry->ifa_flags & IFF_BROADCAST) != 0;
        adapter.name = entry->ifa_name != nullptr ? entry->ifa_name : "";
        adapters.push_back (adapter);
    }
    return adapters;
#endif
}
} // namespace NetworkAdapters
