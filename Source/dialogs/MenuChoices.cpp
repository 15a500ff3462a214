/*
 * Works out the right-click menu's device entries, ids and web address from the shared state as
 * plain values, with no window involved. ListAddresses takes a snapshot of the scan's list, and
 * DeviceItems turns that snapshot into submenu items. DevicePosition maps a chosen id back to its
 * list position, and DeviceWebPage builds a page address only from text that IsDottedAddress
 * accepts.
 */
#include "dialogs/MenuChoices.h"

#include "core/GlobalData.h"

namespace MenuChoices
{
ListedAddresses ListAddresses (const GlobalData& globalData)
{
    ListedAddresses listed;
    // The count is read once, so the whole snapshot uses one value. For example, a count of 3
    // fills entries 1 to 3 and leaves 4 to 10 empty, and a count of 0 or less fills none.
    const int count = globalData.discoveredCount.load();

    for (int i = 1; i <= maxDevices && i <= count; ++i)
        listed[static_cast<size_t> (i)] = globalData.GetDeviceListIp (i);

    return listed;
}

std::vector<DeviceItem> DeviceItems (const ListedAddresses& listed, const std::string& connectedAddress)
{
    std::vector<DeviceItem> items;

    for (int position = 1; position <= maxDevices; ++position)
    {
        const auto& address = listed[static_cast<size_t> (position)];
        if (! address.empty() && address != connectedAddress)
            items.push_back ({ firstDevice + position - 1, address });
    }

    return items;
}

std::optional<int> DevicePosition (int itemId) noexcept
{
    // Ids 31 to 40 map to positions 1 to 10; 30 and 41 give nullopt.
    if (itemId < firstDevice || itemId >= firstDevice + maxDevices)
        return std::nullopt;
    return itemId - firstDevice + 1;
}

bool IsDottedAddress (const std::string& address)
{
    int parts = 0, digits = 0, value = 0;

    for (const char c : address)
    {
        if (c == '.')
        {
            // A dot with no digits before it fails, so "1..2.3" and ".1.2.3" are rejected, as is a
            // fourth dot.
            if (digits == 0 || ++parts > 3)
                return false;
            digits = value = 0;
        }
        else if (c >= '0' && c <= '9')
        {
            value = value * 10 + (c - '0');
            // At most three digits and a limit of 255 are checked per digit, so value cannot
            // overflow; "256" fails, while leading zeros such as "001" pass.
            if (++digits > 3 || value > 255)
                return false;
        }
        else
        {
            return false;
        }
    }

    return parts == 3 && digits > 0;
}

std::optional<juce::String> DeviceWebPage (const std::string& deviceAddress)
{
    if (! IsDottedAddress (deviceAddress))
        return std::nullopt;
    return "http://" + juce::String (deviceAddress);
}
} // namespace MenuChoices
