#pragma once

#include <JuceHeader.h>

#include <array>
#include <string>

class GlobalData;

// UDP discovery of the devices and receiver of the connected device's messages.
// Discovery and receiving come with the device-link work.
class Broadcast
{
public:
    static constexpr int maxDevices = 9;

    Broadcast (const std::string& deviceShortName, GlobalData* globalData);

private:
    std::array<juce::String, maxDevices + 1> foundSerials;
    GlobalData* globalData;
    std::string deviceShortName;
    std::string lastFoundIp;
    std::array<std::string, maxDevices + 1> foundIps;
    int foundCount = 0;
};
