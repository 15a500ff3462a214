#pragma once

#include "DeviceEmulator.h"
#include "FileDescriptor.h"
#include "LocalNetworks.h"
#include "TrafficLog.h"

#include "SocketApi.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace emulator
{
// The device's side of the discovery on UDP 4029. Broadcast greetings reach only sockets
// bound to the wildcard address, so one socket listens on 0.0.0.0:4029, shared with every
// other emulated device through SO_REUSEADDR (each gets its own copy of a broadcast), and
// answers only greetings sent to a broadcast address of its own network or to 255.255.255.255.
// A second socket on <own address>:4029 takes the greetings sent to the device directly
// (the kernel prefers it over the wildcard ones) and sends every reply, so replies come
// from the device's own address.
class DiscoveryResponder
{
public:
    struct Settings
    {
        in_addr ownAddress {};
        LocalNetworks networks;
        std::string shortName;
        std::chrono::milliseconds lateReplyDelay { 1500 };
    };

    DiscoveryResponder (Settings settings, TrafficLog& log, const std::atomic<DiscoveryFault>& fault,
                        std::function<std::string()> currentSerial);
    ~DiscoveryResponder();
    DiscoveryResponder (const DiscoveryResponder&) = delete;
    DiscoveryResponder& operator= (const DiscoveryResponder&) = delete;

    bool Start (std::string& error);
    void Stop();

    static constexpr int greetingPort = 4029;
    static constexpr int replyPort = 4028;

private:
    struct Pending
    {
        in_addr to {};
        std::string text;
        std::chrono::steady_clock::time_point due {};
    };

    void Run();
    void ReceiveOnWildcard();
    void ReceiveOnOwn();
    void Consider (const std::string& datagram, in_addr sender, bool addressedToDevice);
    void Answer (in_addr sender);
    void SendDue();
    bool IsAddressedToDevice (in_addr destination) const;

    const Settings settings;
    const std::vector<in_addr> broadcastAddresses;
    TrafficLog& log;
    const std::atomic<DiscoveryFault>& fault;
    std::function<std::string()> currentSerial;

    FileDescriptor wildcardSocket;
    FileDescriptor ownSocket;
    std::vector<Pending> pending;
    std::atomic<bool> stopRequested { false };
    std::thread thread;
};
} // namespace emulator
