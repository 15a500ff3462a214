#pragma once

#include <JuceHeader.h>

#include <string>
#include <vector>

#include "core/OnDemandWorker.h"

class Broadcast;
class GlobalData;
class TCPIP;
struct DeviceScanResult;

// The master's periodic network scan: every 10 s one discovery on all adapters on the
// "Check Device Thread", whose result (the devices found and the addresses no instance
// uses) is published to GlobalData for the mailbox and the right-click menu.
//
// The checker owns its scan thread: the destructor waits for a scan in flight, which
// ends at once when the quit flag is raised, so Broadcast outlives every scan.
class MasterDeviceChecker : public juce::Timer
{
public:
    static constexpr int scanIntervalMs = 10000;

    MasterDeviceChecker (GlobalData* globalData, TCPIP* tcpip, Broadcast* broadcast);
    ~MasterDeviceChecker() override;

    void timerCallback() override;
    // The first scan, started by the processor right after it created the checker.
    void StartCheck();

    bool IsScanning() const { return scanThread.IsBusy(); }

    // The addresses instances of this module use: those reported to this master and
    // those the live instances publish, which a master that followed one that went
    // was never told.
    static std::vector<std::string> AddressesInUse (const GlobalData& data);
    // The free list of one scan: found addresses that none of the instance addresses
    // uses (exact text), in discovery order.
    static std::vector<std::string> FreeAddresses (const std::vector<std::string>& foundIps,
                                                   const std::vector<std::string>& instanceIps);
    // What a discovery that accepted foundIps.size() devices publishes.
    static DeviceScanResult MakeScanResult (const std::vector<std::string>& foundIps,
                                            const std::vector<std::string>& foundSerials,
                                            const std::vector<std::string>& instanceIps);

private:
    void StartScan();
    void delegatorCheck();

    GlobalData* globalData;
    [[maybe_unused]] TCPIP* tcpip; // the scan itself needs no HTTP
    Broadcast* broadcast;
    // Made with the first scan and kept: the scans come every 10 s for the whole session.
    OnDemandWorker scanThread { [this] { delegatorCheck(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterDeviceChecker)
};
