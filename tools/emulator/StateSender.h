#pragma once

#include "DeviceEmulator.h"
#include "DeviceState.h"
#include "FileDescriptor.h"
#include "LocalNetworks.h"

#include "SocketApi.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace emulator
{
// Sends the device's state messages from its own address to the state port of whoever asked
// for "/info" last: every interval, and at once after a change.
class StateSender
{
public:
    struct Settings
    {
        in_addr ownAddress {};
        std::string wrongSenderAddress;
        int port = 0;
        std::chrono::milliseconds interval { 20 }; // 0: only after changes
        std::string deviceName;
        LocalNetworks networks;
    };

    StateSender (Settings settings, const DeviceState& state, const std::atomic<StateFault>& fault);
    ~StateSender();
    StateSender (const StateSender&) = delete;
    StateSender& operator= (const StateSender&) = delete;

    bool Start (std::string& error);
    void Stop();

    // Ignored for an address outside loopback and the tests' own networks.
    void SetDestination (in_addr destination);
    void Notify();
    int MessagesSent() const noexcept { return messagesSent; }

    static constexpr std::size_t oversizedLength = 2048;
    static constexpr std::size_t largestLength = 2047;

private:
    void Run();
    void SendOne();
    int SenderSocket (StateFault currentFault);

    const Settings settings;
    const DeviceState& state;
    const std::atomic<StateFault>& fault;

    FileDescriptor ownSocket;
    FileDescriptor wrongSenderSocket;
    bool wrongSenderTried = false;

    std::mutex lock;
    std::condition_variable wake;
    bool changed = false;
    std::optional<in_addr> destination;

    std::atomic<bool> stopRequested { false };
    std::atomic<int> messagesSent { 0 };
    std::thread thread;
};
} // namespace emulator
