// The Windows test programs run under wine on Linux, as Linux processes: their network is
// the network namespace of that process, which wine shows as files under the Z: drive.
// On a real Windows machine those files do not exist, and the guard then refuses.
#include "NetworkProbe.h"

#include <fstream>
#include <sstream>

namespace NetworkProbe
{
namespace
{
// "/proc/self" names the process that opens it: the wine process of this program.
constexpr const char* interfaceTable = "Z:\\proc\\self\\net\\dev";

// The table has two heading lines, then one "name: counters..." line an interface.
bool ReadInterfaces (std::istream& table, std::vector<PrivateNetwork::Interface>& interfaces)
{
    std::string line;
    int lineNumber = 0;
    while (std::getline (table, line))
    {
        if (++lineNumber <= 2)
            continue;

        const auto colon = line.find (':');
        if (colon == std::string::npos)
            return false;

        std::istringstream nameField (line.substr (0, colon));
        PrivateNetwork::Interface item;
        nameField >> item.name;
        if (item.name.empty())
            return false;
        item.index = lineNumber - 2;
        // The table tells neither the link kind nor the peer: only lo passes the judge,
        // and a test's veth pair (which wine's programs do not use) does not.
        item.loopback = item.name == "lo";
        interfaces.push_back (item);
    }
    return lineNumber > 2;
}
} // namespace

PrivateNetwork::Observation Observe()
{
    PrivateNetwork::Observation observation;
    std::ifstream table (interfaceTable);
    if (! table)
        observation.listingError =
            std::string ("cannot read ") + interfaceTable + " (the Windows test programs run only under wine on Linux)";
    else if (! ReadInterfaces (table, observation.interfaces))
        observation.listingError = std::string ("cannot read the interface table ") + interfaceTable;
    return observation;
}
} // namespace NetworkProbe
