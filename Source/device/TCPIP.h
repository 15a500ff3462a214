#pragma once

#include <string>

class GlobalData;
class GlobalSettings;
class SafeAndLoad;

// The HTTP client of one instance: every request to the device goes through it.
// Requests come with the device-link work; for now it only holds the address.
class TCPIP
{
public:
    TCPIP (GlobalData* globalData, SafeAndLoad* safeAndLoad, const GlobalSettings* globalSettings);

private:
    SafeAndLoad* safeAndLoad;
    GlobalData* globalData;
    const GlobalSettings* globalSettings;
    std::string ip;
    std::string lastReply;
};
