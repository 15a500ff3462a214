#include "dialogs/DeviceChoice.h"

#include <algorithm>

#include "core/GlobalData.h"
#include "device/TCPIP.h"
#include "editor/EditorPages.h"

namespace DeviceChoice
{
namespace
{
// The number of devices the lists show: the count the search or the master left.
int EntryCount (const GlobalData& data)
{
    return std::clamp (data.broadcastDeviceCount.load(), 0, GlobalData::tableSize - 1);
}

void EndQuestion (GlobalData& data, bool dismissed)
{
    data.SetDeviceFinderDone();
    data.deviceFinderBusy = 0;
    data.deviceDialogDismissed = dismissed;
    data.deviceDialogOpen = false;
}
} // namespace

void Connect (GlobalData& data, TCPIP& tcpip, const std::string& address, const std::string& serial)
{
    tcpip.SetIp (address);
    data.SetIP (address);

    if (! serial.empty())
        data.SetSerial (serial);
    else
        data.deviceInfoRefreshRequest = true;

    data.deviceConnected = true;
    data.deviceViewRefreshRequest = true;

    // An editor that gave up waiting shows the address entry; the connecting page moves on
    // to the front panel by itself.
    if (data.editorPage.load() == EditorPages::addressEntry)
    {
        data.editorPage = EditorPages::connecting;
        data.pageChangeRequest = true;
    }

    EndQuestion (data, false);
}

void LeaveUnconnected (GlobalData& data)
{
    data.deviceConnected = false;
    EndQuestion (data, true);
}

void Answer (GlobalData& data, TCPIP& tcpip, int result, int entry)
{
    const auto address = result == okResult ? AddressOfEntry (data, entry) : std::string();

    if (address.empty())
        LeaveUnconnected (data);
    else
        Connect (data, tcpip, address);
}

std::string AddressOfEntry (const GlobalData& data, int entry)
{
    if (entry < 0 || entry >= EntryCount (data))
        return {};
    return data.GetBroadcastIp (entry + 1);
}

AlertText MoreThanOneDevice (const GlobalData& data)
{
    AlertText text { "More then one device found", "More then one device was found, please choose one", {} };
    for (int j = 1; j <= EntryCount (data); ++j)
        text.entries.add (data.GetBroadcastIp (j));
    return text;
}

AlertText WhereIsMyDevice (const GlobalData& data, const juce::String& productName)
{
    AlertText text { "Where is my " + productName,
                     "The " + productName +
                         " which you normally take couldn't be found, but there are were more than those found. Do "
                         "you want to connect with one of them? ",
                     {} };

    // A slave fills these tables with its own search as the master does, so both list the
    // devices the same way: an entry without text could not be told apart, nor chosen.
    for (int j = 1; j <= EntryCount (data); ++j)
        text.entries.add ("Device Name : " + juce::String (data.GetDeviceName (j - 1)) +
                          " Serial : " + juce::String (data.GetDeviceListName (j)) +
                          " Ip : " + juce::String (data.GetBroadcastIp (j)));
    return text;
}

AlertText DevicesOccupied (const GlobalData& data, const juce::String& productName)
{
    AlertText text { "More then one device found",
                     "All " + productName + " are occupied, but if u want u can connect again on one of these :",
                     {} };
    for (int j = 1; j <= EntryCount (data); ++j)
        text.entries.add (data.GetBroadcastIp (j));
    return text;
}

juce::String FoundAnotherDeviceMessage (const juce::String& productName)
{
    return "The " + productName + " which you normally use couldn't be found, but another " + productName +
           " was found. Do you want to connect to this one?";
}
} // namespace DeviceChoice
