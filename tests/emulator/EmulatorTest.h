#pragma once

#include "DeviceEmulator.h"
#include "LoopbackClient.h"
#include "NetworkSandbox.h"
#include "PluginReadings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

// Devices on 127.0.1.x, away from the 127.0.0.x addresses that other socket tests use.
class EmulatorTest : public ::testing::Test
{
protected:
    static constexpr const char* deviceAddress = "127.0.1.2";
    static constexpr int statePort = 4110;

    void SetUp() override { REQUIRE_PRIVATE_NETWORK(); }

    // Sends state messages only after changes, so a test sees exactly the ones it causes.
    static emulator::DeviceConfig QuietConfig (const std::string& address = deviceAddress)
    {
        emulator::DeviceConfig config;
        config.address = address;
        config.statePort = statePort;
        config.stateIntervalMs = 0;
        return config;
    }

    emulator::DeviceEmulator& AddDevice (const emulator::DeviceConfig& config)
    {
        devices.push_back (std::make_unique<emulator::DeviceEmulator> (config));
        return *devices.back();
    }

    // Waits for a condition that must come true; the bound only keeps a broken build from hanging.
    template <typename Condition>
    static bool Eventually (Condition condition, std::chrono::milliseconds bound = std::chrono::milliseconds (5000))
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (! condition())
        {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        return true;
    }

    std::vector<std::unique_ptr<emulator::DeviceEmulator>> devices;
};
