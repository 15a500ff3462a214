/*
 * Gathers the raw facts the private-network verdict works from: the network namespace ids of this
 * process and of process 1, whether this process is in a child PID namespace, and every interface
 * the kernel lists over a netlink route socket. Observe asks once with an RTM_GETLINK dump and
 * decodes each reply with InterfaceOf. Listing failures go into listingError rather than ending
 * the process, leaving the verdict to decide.
 */
#include "NetworkProbe.h"

#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace NetworkProbe
{
namespace
{
// The id the kernel gives the first PID namespace; a namespace below it gets another one.
constexpr std::uint64_t firstPidNamespaceId = 0xEFFFFFFCu;

// The inode of a /proc ns link identifies its namespace. stat follows the link, and an unreadable
// link gives nullopt.
std::optional<std::uint64_t> NamespaceId (const char* path)
{
    struct stat status
    {
    };
    if (::stat (path, &status) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t> (status.st_ino);
}

// Closes the routing socket on every way out.
class RouteSocket
{
public:
    // On failure the descriptor is -1 and errno is left for Observe to report. SOCK_CLOEXEC keeps
    // the socket out of programs exec'd later.
    RouteSocket() : descriptor (::socket (AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {}
    ~RouteSocket()
    {
        if (descriptor >= 0)
            ::close (descriptor);
    }
    RouteSocket (const RouteSocket&) = delete;
    RouteSocket& operator= (const RouteSocket&) = delete;

    int Descriptor() const { return descriptor; }

private:
    int descriptor;
};

std::string AttributeText (const rtattr* attribute)
{
    const auto* text = static_cast<const char*> (RTA_DATA (attribute));
    const auto length = RTA_PAYLOAD (attribute);
    // strnlen stops at the payload's end, so a name without its zero is cut there instead of being
    // read past.
    return std::string (text, ::strnlen (text, length));
}

std::string LinkKind (const rtattr* linkInfo)
{
    auto length = static_cast<int> (RTA_PAYLOAD (linkInfo));
    // Link info holds nested attributes. The kind is the text of IFLA_INFO_KIND, such as veth or
    // bridge, or empty when none is given.
    for (auto* item = static_cast<const rtattr*> (RTA_DATA (linkInfo)); RTA_OK (item, length);
         item = RTA_NEXT (item, length))
        if (item->rta_type == IFLA_INFO_KIND)
            return AttributeText (item);
    return {};
}

PrivateNetwork::Interface InterfaceOf (const nlmsghdr* message)
{
    const auto* info = static_cast<const ifinfomsg*> (NLMSG_DATA (message));
    PrivateNetwork::Interface item;
    item.index = info->ifi_index;
    item.loopback = (info->ifi_flags & IFF_LOOPBACK) != 0;

    auto length = static_cast<int> (IFLA_PAYLOAD (message));
    for (auto* attribute = IFLA_RTA (info); RTA_OK (attribute, length); attribute = RTA_NEXT (attribute, length))
    {
        switch (attribute->rta_type)
        {
            case IFLA_IFNAME:
                item.name = AttributeText (attribute);
                break;
            // IFLA_LINK names the device this one is linked to, such as a veth's peer. A payload
            // too short for an int leaves peerIndex unchanged.
            case IFLA_LINK:
                if (RTA_PAYLOAD (attribute) >= sizeof (int))
                    std::memcpy (&item.peerIndex, RTA_DATA (attribute), sizeof (int));
                break;
            // The attribute's presence alone marks the peer as being in another namespace.
            case IFLA_LINK_NETNSID:
                item.peerElsewhere = true;
                break;
            case IFLA_LINKINFO:
                item.kind = LinkKind (attribute);
                break;
            default:
                break;
        }
    }
    // A device without a link of its own names itself.
    if (item.peerIndex == item.index)
        item.peerIndex = 0;
    return item;
}

bool SendDumpRequest (int descriptor)
{
    struct
    {
        nlmsghdr header;
        ifinfomsg body;
    } request {};
    request.header.nlmsg_len = NLMSG_LENGTH (sizeof (ifinfomsg));
    request.header.nlmsg_type = RTM_GETLINK;
    // NLM_F_DUMP asks for every link in one request, and AF_UNSPEC for all families.
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.body.ifi_family = AF_UNSPEC;

    // A zeroed address, whose nl_pid is 0, sends to the kernel.
    sockaddr_nl kernel {};
    kernel.nl_family = AF_NETLINK;
    return ::sendto (descriptor, &request, request.header.nlmsg_len, 0, reinterpret_cast<const sockaddr*> (&kernel),
                     sizeof (kernel)) == static_cast<ssize_t> (request.header.nlmsg_len);
}

// Reads the dump's answer; false with the reason in `error` when it cannot be read whole.
bool ReadDump (int descriptor, std::vector<PrivateNetwork::Interface>& interfaces, std::string& error)
{
    // A dump can span several datagrams of up to this 64 KiB each, so reading goes on until
    // NLMSG_DONE or an error.
    std::vector<char> buffer (1 << 16);
    for (;;)
    {
        const auto received = ::recv (descriptor, buffer.data(), buffer.size(), 0);
        if (received < 0)
        {
            if (errno == EINTR)
                continue;
            error = std::string ("reading the routing socket: ") + std::strerror (errno);
            return false;
        }

        // NLMSG_OK and NLMSG_NEXT stop at a truncated message and at the end of this datagram.
        auto length = static_cast<unsigned int> (received);
        for (auto* message = reinterpret_cast<const nlmsghdr*> (buffer.data()); NLMSG_OK (message, length);
             message = NLMSG_NEXT (message, length))
        {
            if (message->nlmsg_type == NLMSG_DONE)
                return true;
            if (message->nlmsg_type == NLMSG_ERROR)
            {
                const auto* failure = static_cast<const nlmsgerr*> (NLMSG_DATA (message));
                // The kernel puts a negative errno in the error record, hence the negation.
                error = std::string ("the kernel refused the interface list: ") + std::strerror (-failure->error);
                return false;
            }
            if (message->nlmsg_type == RTM_NEWLINK)
                interfaces.push_back (InterfaceOf (message));
        }
    }
}
} // namespace

PrivateNetwork::Observation Observe()
{
    PrivateNetwork::Observation observation;
    observation.ownNamespace = NamespaceId ("/proc/self/ns/net");
    observation.firstProcessNamespace = NamespaceId ("/proc/1/ns/net");
    const auto pidNamespace = NamespaceId ("/proc/self/ns/pid");
    // Also false when the PID namespace link cannot be read.
    observation.inChildPidNamespace = pidNamespace && *pidNamespace != firstPidNamespaceId;

    const RouteSocket route;
    // strerror reads errno straight after the failing call, before anything else can change it.
    if (route.Descriptor() < 0)
        observation.listingError = std::string ("no routing socket: ") + std::strerror (errno);
    else if (! SendDumpRequest (route.Descriptor()))
        observation.listingError = std::string ("asking for the interfaces: ") + std::strerror (errno);
    else
        ReadDump (route.Descriptor(), observation.interfaces, observation.listingError);

    return observation;
}
} // namespace NetworkProbe
