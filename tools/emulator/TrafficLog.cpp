#include "TrafficLog.h"

namespace emulator
{
void TrafficLog::AddRequest (const std::string& request)
{
    std::lock_guard<std::mutex> guard (lock);
    requests.push_back (request);
}

void TrafficLog::AddDiscoveryDatagram (const std::string& datagram)
{
    std::lock_guard<std::mutex> guard (lock);
    discoveryDatagrams.push_back (datagram);
}

std::vector<std::string> TrafficLog::Requests() const
{
    std::lock_guard<std::mutex> guard (lock);
    return requests;
}

void TrafficLog::ClearRequests()
{
    std::lock_guard<std::mutex> guard (lock);
    requests.clear();
}

std::vector<std::string> TrafficLog::DiscoveryDatagrams() const
{
    std::lock_guard<std::mutex> guard (lock);
    return discoveryDatagrams;
}
} // namespace emulator
