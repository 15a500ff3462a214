#include "device/MasterDeviceChecker.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
#include "core/WriteLog.h"
#include "device/Broadcast.h"
#include "device/InstanceMailbox.h"

namespace
{
constexpr int searchPollMs = 10;

void Log (const GlobalData& data, const juce::String& text, int line)
{
    WriteLog (0, text, __FILE__, line, data.getGlobalSettings().GetProductName());
}

// A discovery of our own would fight the device search for the discovery port, so the
// scan lets a running search finish first. False when the quit flag ended the wait.
bool WaitForDeviceSearch (const GlobalData& data)
{
    while (data.deviceFinderBusy.load() != 0)
    {
        if (data.pleaseExit.load())
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (searchPollMs));
    }
    return ! data.pleaseExit.load();
}
} // namespace

MasterDeviceChecker::MasterDeviceChecker (GlobalData* data, TCPIP* client, Broadcast* receiver)
    : globalData (data), tcpip (client), broadcast (receiver)
{
    startTimer (scanIntervalMs);
}

MasterDeviceChecker::~MasterDeviceChecker()
{
    stopTimer();
    // The owner raised the quit flag, so a scan in flight ends soon; Broadcast and
    // GlobalData must outlive it.
    scanThread.Stop();
}

void MasterDeviceChecker::timerCallback() { StartScan(); }

void MasterDeviceChecker::StartCheck() { StartScan(); }

void MasterDeviceChecker::StartScan()
{
    // Taking the flag in one step means a tick right after a start cannot start a
    // second scan before the first one's thread has run.
    if (! GlobalData::Take (globalData->checkerIdle))
        return;

    // No thread could be made, or the checker is going: the flag goes back up, or no scan
    // would ever start again, and the next tick tries once more.
    if (! scanThread.Request())
        globalData->checkerIdle = true;
}

void MasterDeviceChecker::delegatorCheck()
{
    Log (*globalData, "Check Device Thread started", __LINE__);
    globalData->checkerIdle = false;

    if (WaitForDeviceSearch (*globalData))
    {
        Broadcast::Results results;
        broadcast->BroadcastToAllInterfaces (results);

        // A run cut short by the quit flag is no picture of the network.
        if (! globalData->pleaseExit.load())
        {
            const auto count = std::clamp (results.count, 0, Broadcast::maxDevices);

            std::vector<std::string> foundIps, foundSerials;
            for (int i = 1; i <= count; ++i)
            {
                foundIps.push_back (results.ips[static_cast<size_t> (i)]);
                foundSerials.push_back (results.serials[static_cast<size_t> (i)].toStdString());
            }

            globalData->PublishDeviceScan (MakeScanResult (foundIps, foundSerials, AddressesInUse (*globalData)));
        }
    }

    globalData->devicesKnown = true;
    globalData->checkerIdle = true;
    Log (*globalData, "Check Device Thread ended", __LINE__);
}

std::vector<std::string> MasterDeviceChecker::AddressesInUse (const GlobalData& data)
{
    auto addresses = data.GetInstanceIps (data.instanceCount.load());
    const auto live = InstanceMailbox::Get().GetAddressesInUse();
    addresses.insert (addresses.end(), live.begin(), live.end());
    return addresses;
}

std::vector<std::string> MasterDeviceChecker::FreeAddresses (const std::vector<std::string>& foundIps,
                                                             const std::vector<std::string>& instanceIps)
{
    std::vector<std::string> freeIps;
    for (const auto& address : foundIps)
        if (std::find (instanceIps.begin(), instanceIps.end(), address) == instanceIps.end())
            freeIps.push_back (address);
    return freeIps;
}

DeviceScanResult MasterDeviceChecker::MakeScanResult (const std::vector<std::string>& foundIps,
                                                      const std::vector<std::string>& foundSerials,
                                                      const std::vector<std::string>& instanceIps)
{
    DeviceScanResult result;
    result.discoveredCount = static_cast<int> (foundIps.size());
    result.foundIps = foundIps;
    result.foundSerials = foundSerials;
    result.freeIps = FreeAddresses (foundIps, instanceIps);
    return result;
}
