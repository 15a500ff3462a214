#pragma once

#include <gtest/gtest.h>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "emulator/DeviceEmulator.h"
#include "support/NetworkSandbox.h"
#include "unit/TempFolders.h"
#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
#include "device/Broadcast.h"
#include "platform/NetworkAdapters.h"

namespace broadcast_test
{
constexpr std::uint32_t ip (std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    return (a << 24) | (b << 16) | (c << 8) | d;
}

// Linux delivers a datagram to 127.255.255.255 on lo to every socket listening there,
// so a loopback adapter reaches the emulated devices on 127.0.0.x.
inline AdapterAddress LoopbackAdapter() { return { ip (127, 0, 0, 1), ip (255, 0, 0, 0), true, "lo" }; }
constexpr std::uint32_t loopbackBroadcast = ip (127, 255, 255, 255);

// The log lines of the product, as "code:::text" without file and line.
inline std::vector<std::string> LogLines (const TempFolders& folders)
{
    std::vector<std::string> lines;
    juce::StringArray fileLines;
    fileLines.addLines (juce::String (folders.LogText()));
    for (const auto& line : fileLines)
    {
        const auto text = line.toStdString();
        const auto first = text.find (":::");
        const auto second = first == std::string::npos ? first : text.find (":::", first + 3);
        if (second != std::string::npos)
            lines.push_back (text.substr (0, second));
    }
    return lines;
}

inline int CountOf (const std::vector<std::string>& lines, const std::string& wanted)
{
    int count = 0;
    for (const auto& line : lines)
        count += line == wanted ? 1 : 0;
    return count;
}

// Polls until the condition holds or the bound passes.
inline bool Eventually (const std::function<bool()>& condition,
                        std::chrono::milliseconds bound = std::chrono::seconds (10))
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return true;
}

// ctest starts every test in a process of its own, all in one namespace and in parallel;
// the fixed discovery ports and device addresses of two tests would meet there. Each test
// therefore moves its thread, and the threads and programs it starts later, into a fresh
// namespace with only loopback. False when the system refuses; the test then stays in the
// (already private) namespace it was started in.
inline bool EnterFreshNetworkNamespace()
{
    if (::unshare (CLONE_NEWNET) != 0)
        return false;

    const int control = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (control < 0)
        return false;
    ifreq request {};
    std::strncpy (request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl (control, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short> (request.ifr_flags | IFF_UP);
    up = up && ::ioctl (control, SIOCSIFFLAGS, &request) == 0;
    ::close (control);
    return up;
}

// A socket test: private network only, temporary user folders, one instance's records.
class BroadcastSocketTest : public TempFoldersTest
{
protected:
    void SetUp() override
    {
        TempFoldersTest::SetUp();
        REQUIRE_PRIVATE_NETWORK();
        EnterFreshNetworkNamespace();
        REQUIRE_PRIVATE_NETWORK();
    }

    void TearDown() override
    {
        devices.clear();
        TempFoldersTest::TearDown();
    }

public:
    // Stopped by TearDown.
    emulator::DeviceEmulator& StartDevice (const emulator::DeviceConfig& config)
    {
        devices.push_back (std::make_unique<emulator::DeviceEmulator> (config));
        auto& device = *devices.back();
        EXPECT_TRUE (device.Start()) << config.address << ": " << device.LastError();
        return device;
    }

    // A device that sends state messages only when asked: discovery tests need no noise.
    emulator::DeviceEmulator& StartDevice (const std::string& address, const std::string& serial)
    {
        emulator::DeviceConfig config;
        config.address = address;
        config.serial = serial;
        config.stateIntervalMs = 0;
        return StartDevice (config);
    }

protected:
    void UseAdapters (std::vector<AdapterAddress> adapters)
    {
        broadcast.SetAdapterSource ([adapters] { return adapters; });
    }

    // Runs a blocking call; when it has not returned within the bound, raises the quit
    // flag so the test still ends, and reports false.
    bool ReturnsWithin (std::chrono::seconds bound, const std::function<void()>& call)
    {
        auto done = std::async (std::launch::async, call);
        if (done.wait_for (bound) == std::future_status::ready)
            return true;
        data.pleaseExit = true;
        done.wait();
        return false;
    }

    GlobalSettings settings;
    GlobalData data { settings };
    Broadcast broadcast { settings.GetDeviceShortName(), &data };
    std::vector<std::unique_ptr<emulator::DeviceEmulator>> devices;
};

// A device that never stops sending to the discovery port, for as long as this lives.
class DiscoveryFlood
{
public:
    explicit DiscoveryFlood (emulator::DeviceEmulator& floodingDevice) : device (floodingDevice)
    {
        EXPECT_TRUE (device.StartDiscoveryFlood ("127.0.0.1")) << device.LastError();
    }

    ~DiscoveryFlood() { device.StopDiscoveryFlood(); }

private:
    emulator::DeviceEmulator& device;

    DiscoveryFlood (const DiscoveryFlood&) = delete;
    DiscoveryFlood& operator= (const DiscoveryFlood&) = delete;
};
} // namespace broadcast_test
