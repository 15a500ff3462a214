#pragma once

#include <string>

class Broadcast;
class GlobalData;
class GlobalSettings;
class TCPIP;

// One device search of an instance: the saved address first, then the discovery on
// every adapter. A right device ends connected (serial, port, flags in GlobalData);
// a choice for the user ends in one of GlobalData's alert requests.
//
// Lives for one search on one thread; findDevice blocks, so callers run it on a
// worker. The quit flag is looked at between every step and every candidate, so a
// search ends soon after the instance starts closing.
class DeviceFinder
{
public:
    // Every result of a search that stopped because the quit flag was raised.
    static constexpr int stoppedForQuit = -99;

    // LoadAndCheck
    static constexpr int savedRightDevice = 1;
    static constexpr int savedWrongDevice = -1;
    static constexpr int savedNotReachable = -2;
    static constexpr int noSavedAddress = -4;

    // SearchWithBroadcast
    static constexpr int foundRightDevice = 1;
    static constexpr int foundOtherSerial = 2;
    static constexpr int severalWithoutSerial = 10;
    static constexpr int severalWithSerial = 12;
    static constexpr int foundNone = -10;
    static constexpr int foundNotReachable = -2;
    static constexpr int foundWrongDevice = -1;

    // CheckRightDevice
    static constexpr int rightDevice = 1;
    static constexpr int rightKindOtherSerial = 2;
    static constexpr int refusedOrWrongKind = -1;
    static constexpr int requestFailed = -2;

    static constexpr int reachabilityAttempts = 3;

    DeviceFinder (TCPIP* tcpip, Broadcast* broadcast, const GlobalSettings* globalSettings, GlobalData* globalData);

    // One whole search: 1 for a device connected or a device choice requested, -1 when
    // discovery found nothing, otherwise the result of the last discovery check.
    int findDevice();

    // An instance's search of its own, as "Ok" with a typed address starts it and as a
    // later instance that nobody offers an address runs it: one findDevice, after which
    // the pending search is over unless a choice waits for the user. Blocks; run it on a
    // worker.
    static void RunOwnSearch (TCPIP* tcpip, Broadcast* broadcast, const GlobalSettings* globalSettings,
                              GlobalData* globalData);

    int LoadAndCheck();
    int SearchWithBroadcast();
    // Asks the current address for "/dinfo"; candidate is the 1-based number of the
    // device under test, where its name goes in GlobalData's device names.
    int CheckRightDevice (int candidate);
    // 1 when one of up to three reachability tests succeeds, else -1.
    int TestConnection();

    std::string GetSerialFromDevice();
    int GetDevicePort();
    // The device name in a "/dinfo" reply (empty without one), or "Exit" once the quit
    // flag is raised.
    std::string GetDName (const std::string& reply);

private:
    int Connect (bool fromSavedAddress);
    int Stop();
    bool QuitRequested() const;
    void Log (int code, const std::string& text, int line) const;

    TCPIP* tcpip;
    Broadcast* broadcast;
    const GlobalSettings* globalSettings;
    GlobalData* globalData;

    DeviceFinder (const DeviceFinder&) = delete;
    DeviceFinder& operator= (const DeviceFinder&) = delete;
};
