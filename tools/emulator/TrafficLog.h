#pragma once

#include "DeviceEmulator.h"

#include <mutex>
#include <string>
#include <vector>

namespace emulator
{
// What reached the device, byte for byte, for the tests to look at.
class TrafficLog
{
public:
    // Stamps the request with the steady clock as it is logged.
    void AddRequest (const std::string& request);
    void AddDiscoveryDatagram (const std::string& datagram);

    std::vector<std::string> Requests() const;
    std::vector<ReceivedRequest> TimedRequests() const;
    void ClearRequests();
    std::vector<std::string> DiscoveryDatagrams() const;

private:
    mutable std::mutex lock;
    std::vector<ReceivedRequest> requests;
    std::vector<std::string> discoveryDatagrams;
};
} // namespace emulator
