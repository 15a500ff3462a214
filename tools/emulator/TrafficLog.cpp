/*
 * Keeps two logs that the emulator adds to and the tests read: requests with the steady-clock time
 * they were logged, and raw discovery datagrams. Every call takes the one mutex, and readers get
 * copies, so a list a test holds does not change under it.
 */
#include "TrafficLog.h"

namespace emulator
{
void TrafficLog::AddRequest (const std::string& request)
{
    // The time is taken before the lock, so waiting for the lock does not move the stamp.
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> guard (lock);
    requests.push_back ({ request, now });
}

void TrafficLog::AddDiscoveryDatagram (const std::string& datagram)
{
    std::lock_guard<std::mutex> guard (lock);
    discoveryDatagrams.push_back (datagram);
}

std::vector<std::string> TrafficLog::Requests() const
{
    std::lock_guard<std::mutex> guard (lock);
    std::vector<std::string> texts;
    texts.reserve (requests.size());
    for (const auto& request : requests)
        texts.push_back (request.text);
    return texts;
}

std::vector<ReceivedRequest> TrafficLog::TimedRequests() const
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
