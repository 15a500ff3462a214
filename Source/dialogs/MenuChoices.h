#pragma once

#include <JuceHeader.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

class GlobalData;

// What the right-click menu offers, worked out from the shared state without a window.
namespace MenuChoices
{
// The menu's item ids; a device of the scan's list at position j (1 to 10) is firstDevice + j - 1.
constexpr int dismissed = 0;
constexpr int showIpAddress = 8;
constexpr int openInBrowser = 9;
constexpr int searchForUpdate = 12;
constexpr int preferences = 13;
constexpr int about = 20;
constexpr int firstDevice = 31;
constexpr int maxDevices = 10;

// Entries 1 to maxDevices of the scan's device list as the menu shows it when opened:
// entry i is empty beyond the scan's count. Index 0 is not used.
using ListedAddresses = std::array<std::string, maxDevices + 1>;
ListedAddresses ListAddresses (const GlobalData& globalData);

struct DeviceItem
{
    int id = 0;
    std::string address;
};

// The submenu of device changes: every listed address but the connected one (compared as
// text) and empty ones. Ids follow the list position, not the shown position.
std::vector<DeviceItem> DeviceItems (const ListedAddresses& listed, const std::string& connectedAddress);

// The list position of a device item's id (1 to maxDevices), or nullopt for any other id.
std::optional<int> DevicePosition (int itemId) noexcept;

// Four decimal numbers of 0 to 255 joined by dots, nothing else: the only addresses
// from which the menu builds a web page.
bool IsDottedAddress (const std::string& address);

// "http://" and the device's address; nullopt when the address is not a plain dotted one.
std::optional<juce::String> DeviceWebPage (const std::string& deviceAddress);
} // namespace MenuChoices
