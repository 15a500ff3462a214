#include "platform/NetworkAdapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <memory>

namespace NetworkAdapters
{
std::vector<AdapterAddress> ListIPv4()
{
    ifaddrs* first = nullptr;
    if (getifaddrs (&first) != 0)
        return {};

    const std::unique_ptr<ifaddrs, decltype (&freeifaddrs)> owner (first, &freeifaddrs);

    std::vector<AdapterAddress> adapters;
    for (const ifaddrs* entry = first; entry != nullptr; entry = entry->ifa_next)
    {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || entry->ifa_netmask == nullptr)
            continue;

        if ((entry->ifa_flags & IFF_LOOPBACK) != 0 || (entry->ifa_flags & IFF_UP) == 0)
            continue;

        AdapterAddress adapter;
        adapter.address = ntohl (reinterpret_cast<const sockaddr_in*> (entry->ifa_addr)->sin_addr.s_addr);
        adapter.netmask = ntohl (reinterpret_cast<const sockaddr_in*> (entry->ifa_netmask)->sin_addr.s_addr);
        adapter.hasBroadcast = (entry->ifa_flags & IFF_BROADCAST) != 0;
        adapter.name = entry->ifa_name != nullptr ? entry->ifa_name : "";
        adapters.push_back (adapter);
    }
    return adapters;
}
} // namespace NetworkAdapters
