#include "NetworkSandbox.h"

#include <net/if.h>

#include <cerrno>
#include <cstring>

bool NetworkSandbox::IsPrivate (std::string& why)
{
    struct if_nameindex* interfaces = ::if_nameindex();
    if (interfaces == nullptr)
    {
        why = std::string ("cannot list the network interfaces: ") + std::strerror (errno);
        return false;
    }
    std::vector<std::string> names;
    for (auto* item = interfaces; item->if_index != 0 && item->if_name != nullptr; ++item)
        names.emplace_back (item->if_name);
    ::if_freenameindex (interfaces);
    return ArePrivate (names, why);
}

bool NetworkSandbox::ArePrivate (const std::vector<std::string>& interfaceNames, std::string& why)
{
    std::string others;
    for (const auto& name : interfaceNames)
        if (name != "lo" && name.rfind ("qtest", 0) != 0)
            others += (others.empty() ? "" : ", ") + name;

    if (interfaceNames.empty())
    {
        why = "no network interfaces listed";
        return false;
    }
    if (! others.empty())
    {
        why = "interfaces other than lo and qtest*: " + others;
        return false;
    }
    why.clear();
    return true;
}
