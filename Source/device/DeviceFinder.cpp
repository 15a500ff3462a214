/*
 * Finds the device to connect to: first the address saved in IP.txt, checked with a reachability
 * test and a /dinfo request, then a discovery run whose replies are checked one by one. What it
 * finds goes into GlobalData as address, serial, port and device names, or as a request for a
 * dialog when the user must choose. deviceFinderBusy rises at the start and falls on every path
 * out of findDevice except the three that raise a dialog request. The quit flag is checked after
 * each blocking step.
 */
#include "device/DeviceFinder.h"

#include <JuceHeader.h>

#include "core/Conversions.h"
#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
#include "core/SafeAndLoad.h"
#include "core/WriteLog.h"
#include "device/Broadcast.h"
#include "device/DeviceInfoReader.h"
#include "device/DeviceProtocol.h"
#include "device/TCPIP.h"

namespace
{
constexpr int foundCode = 35;
constexpr int replyErrorCode = 101;
constexpr int wrongSavedDeviceCode = 121;
constexpr int quitCode = 0;

bool contains (const std::string& text, const std::string& part) { return text.find (part) != std::string::npos; }
} // namespace

DeviceFinder::DeviceFinder (TCPIP* client, Broadcast* discovery, const GlobalSettings* settings, GlobalData* data)
    : tcpip (client), broadcast (discovery), globalSettings (settings), globalData (data)
{
    // All four pointers are used without further null checks.
    jassert (tcpip != nullptr && broadcast != nullptr && globalSettings != nullptr && globalData != nullptr);
}

int DeviceFinder::findDevice()
{
    // Raised first; Stop lowers it again on an early quit.
    globalData->deviceFinderBusy = 1;
    if (QuitRequested())
        return Stop();

    const auto saved = LoadAndCheck();
    if (QuitRequested())
        return Stop();
    Log (saved, "CheckAndLoad Result", __LINE__);

    if (saved == savedRightDevice)
    {
        Log (foundCode, "Device gefunden ", __LINE__);
        // Only the saved-address path marks the checker idle.
        return Connect (true);
    }

    // Reached when there is no saved address, when it did not answer, or when it belongs to
    // another device.
    auto found = SearchWithBroadcast();
    if (QuitRequested())
        return Stop();

    switch (found)
    {
        case foundRightDevice:
            Log (foundCode, " Mit Broadcast Device gefunden ", __LINE__);
            return Connect (false);

        // The search stays busy until the owner of the dialog that these requests open is done.
        case foundOtherSerial:
            globalData->otherDeviceAlertRequest = true;
            return 1;
        case severalWithoutSerial:
            globalData->chooseDeviceAlertRequest = true;
            return 1;
        case severalWithSerial:
            globalData->severalDevicesAlertRequest = true;
            return 1;

        case foundNone:
            globalData->SetDeviceFinderDone();
            globalData->deviceFinderBusy = 0;
            return -1;

        // A single device that was unreachable or wrong ends here and returns its own code.
        default:
            break;
    }

    // Another instance may just have released the device; its result is only reported.
    if (globalData->isMaster && globalData->instanceCount > 1)
    {
        // Only the second search's result is returned; the device it finds is not connected to.
        found = SearchWithBroadcast();
        if (QuitRequested())
            return Stop();
    }

    globalData->deviceFinderBusy = 0;
    return found;
}

void DeviceFinder::RunOwnSearch (TCPIP* tcpip, Broadcast* broadcast, const GlobalSettings* globalSettings,
                                 GlobalData* globalData)
{
    DeviceFinder finder (tcpip, broadcast, globalSettings, globalData);
    // The return value is ignored, because the flags in GlobalData carry the outcome.
    finder.findDevice();

    // A search that leaves nothing for the user to choose is over, whatever it found: a
    // device that did not answer or was the wrong one would otherwise keep the connecting
    // page up for good. A choice for the user keeps the search busy until it is answered.
    if (globalData->deviceFinderBusy.load() == 0)
        globalData->SetDeviceFinderDone();
}

int DeviceFinder::Connect (bool fromSavedAddress)
{
    // A serial that cannot be read keeps the stored one: storing "Error" would make the
    // next search take this very device for another one.
    if (const auto serial = DeviceInfoReader (*tcpip, *globalSettings).ReadSerial())
        globalData->SetSerial (*serial);
    if (QuitRequested())
        return Stop();

    // The port is set before the connected flag, so whoever reacts to that flag finds the port
    // already set.
    globalData->devicePort = GetDevicePort();
    if (QuitRequested())
        return Stop();

    globalData->SetDeviceFinderDone();
    if (fromSavedAddress)
        globalData->checkerIdle = true;
    globalData->SetDeviceConnected();
    globalData->deviceFinderBusy = 0;
    return 1;
}

int DeviceFinder::Stop()
{
    Log (quitCode, "DeviceFinderForceQuit", __LINE__);
    globalData->deviceFinderBusy = 0;
    return stoppedForQuit;
}

int DeviceFinder::LoadAndCheck()
{
    {
        // LoadFiles gives 1 only when an address was read; 0 and the negative folder codes both
        // mean there is no saved address.
        SafeAndLoad files (globalData, globalSettings);
        if (files.LoadFiles() != 1)
            return noSavedAddress;
    }

    tcpip->SetIp (globalData->GetDeviceIp());
    if (QuitRequested())
        return stoppedForQuit;

    // A quit during the tries is told apart from an address that did not answer.
    if (TestConnection() <= 0)
        return QuitRequested() ? stoppedForQuit : savedNotReachable;

    // Candidate 1 is passed, so a wrong serial's name goes to slot 0.
    const auto check = CheckRightDevice (1);
    if (check == rightDevice)
        return savedRightDevice;
    if (QuitRequested())
        return stoppedForQuit;

    if (check != rightKindOtherSerial)
        Log (wrongSavedDeviceCode,
             "Could load a ip and a device is answering but has not the right device name or serien number", __LINE__);
    return savedWrongDevice;
}

int DeviceFinder::SearchWithBroadcast()
{
    Broadcast::Results results;
    // The return is always 1; the copy was taken while the run still held its turn.
    broadcast->BroadcastToAllInterfaces (results);
    if (QuitRequested())
        return stoppedForQuit;

    const auto count = results.count;

    if (count == 0)
        return foundNone;

    if (count == 1)
    {
        // The address is stored in GlobalData before it is checked, and it stays there whatever
        // the check finds.
        tcpip->SetIp (results.lastIp);
        globalData->SetIP (results.lastIp);
        if (QuitRequested())
            return stoppedForQuit;

        if (TestConnection() <= 0)
            return QuitRequested() ? stoppedForQuit : foundNotReachable;

        const auto check = CheckRightDevice (1);
        if (check == rightDevice)
            return foundRightDevice;
        if (check == rightKindOtherSerial)
        {
            // Raised here already; findDevice raises it again for the same result.
            globalData->otherDeviceAlertRequest = true;
            return foundOtherSerial;
        }
        return QuitRequested() ? stoppedForQuit : foundWrongDevice;
    }

    // With several replies, each is tried in answer order and the first right device wins;
    // unreachable ones are skipped, and devices of the right kind with other serials go into the
    // device list under their index.
    for (int candidate = 1; candidate <= count; ++candidate)
    {
        if (QuitRequested())
            return stoppedForQuit;

        const auto index = static_cast<std::size_t> (candidate);
        tcpip->SetIp (results.ips[index]);
        if (QuitRequested())
            return stoppedForQuit;

        if (TestConnection() <= 0)
            continue;

        const auto check = CheckRightDevice (candidate);
        if (check == rightDevice)
        {
            // Unlike the single-reply case, the address is stored only once it has proved right.
            globalData->SetIP (tcpip->GetIp());
            return foundRightDevice;
        }
        if (check == rightKindOtherSerial)
            globalData->SetDeviceListName (candidate, results.serials[index].toStdString());
    }

    if (QuitRequested())
        return stoppedForQuit;
    // Which dialog follows depends only on whether a serial is saved.
    return globalData->GetSerial().empty() ? severalWithoutSerial : severalWithSerial;
}

int DeviceFinder::CheckRightDevice (int candidate)
{
    if (QuitRequested())
        return requestFailed;

    std::string reply;
    // A negative result counts as a failed request, not as a wrong device.
    if (tcpip->GetSite ("/dinfo", true, &reply) < 0)
        return requestFailed;

    if (DeviceInfoReader::IsRefusedDinfo (reply))
    {
        // Tested only to add the outcome to the log line.
        const auto reachable = IntToString (tcpip->TestConnection());
        if (DeviceProtocol::IsNotFound (reply))
            Log (replyErrorCode, "Error in CheckRightDevice, find 404", __LINE__);
        if (reply.size() < DeviceInfoReader::minDinfoLength)
            Log (replyErrorCode,
                 "Error in CheckRightDevice, length is " + IntToString (static_cast<int> (reply.size())) +
                     " returned = " + reply + " " + reachable,
                 __LINE__);
        return refusedOrWrongKind;
    }

    if (! contains (reply, globalSettings->GetDeviceShortName()))
        return refusedOrWrongKind;

    const auto serial = globalData->GetSerial();
    // Both checks are substring matches; an empty saved serial accepts any device whose reply
    // contains the short name.
    if (serial.empty() || contains (reply, serial))
        return rightDevice;

    // Names go to slot candidate - 1, so candidate 1 fills slot 0, while SetDeviceListName uses
    // the candidate number itself.
    globalData->SetDeviceName (candidate - 1, GetDName (reply));
    return rightKindOtherSerial;
}

int DeviceFinder::TestConnection()
{
    // The tries follow each other without a pause, and only a result of exactly 1 counts.
    for (int attempt = 0; attempt < reachabilityAttempts; ++attempt)
    {
        if (QuitRequested())
            return -1;
        if (tcpip->TestConnection() == 1)
            return 1;
    }
    return -1;
}

std::string DeviceFinder::GetSerialFromDevice()
{
    return DeviceInfoReader (*tcpip, *globalSettings).GetSerialFromDevice();
}

int DeviceFinder::GetDevicePort() { return DeviceInfoReader (*tcpip, *globalSettings).GetDevicePort(); }

std::string DeviceFinder::GetDName (const std::string& reply)
{
    // Returned in place of a name when quit is seen.
    static const std::string exitText = "Exit";

    if (QuitRequested())
    {
        Log (quitCode, "DeviceFinderForceQuit2", __LINE__);
        return exitText;
    }

    const auto name = DeviceProtocol::DeviceNameFromDinfo (reply).value_or (std::string());

    if (QuitRequested())
    {
        Log (quitCode, "DeviceFinderForceQuit3", __LINE__);
        return exitText;
    }
    return name;
}

bool DeviceFinder::QuitRequested() const { return globalData->pleaseExit.load(); }

void DeviceFinder::Log (int code, const std::string& text, int line) const
{
    // Every line passes through LogText and goes to the product's log folder.
    WriteLog (code, DeviceInfoReader::LogText (text), __FILE__, line, globalSettings->GetProductName());
}
