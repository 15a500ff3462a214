#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace emulator
{
// What reached the device, byte for byte, for the tests to look at.
class TrafficLog
{
public:
    void AddRequest (const std::string& request);
    void AddDiscoveryDatagram (const std::string& datagram);

    std::vector<std::string> Requests() const;
    void ClearRequests();
    std::vector<std::string> DiscoveryDatagrams() const;

private:
    mutable std::mutex lock;
    std::vector<std::string> requests;
    std::vector<std::string> discoveryDatagrams;
};
} // namespace emulator
