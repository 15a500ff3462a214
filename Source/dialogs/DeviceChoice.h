#pragma once

#include <JuceHeader.h>

#include <string>

class GlobalData;
class TCPIP;

// What an answer to a device-choice question does to the instance's shared state, and
// what the questions show. No window here: the alerts and MyAlertWindow only ask.
//
// Every answer ends the search that raised the question and lowers
// GlobalData::deviceDialogOpen last, so a worker waiting on that flag finds the answer
// (the chosen address, or deviceDialogDismissed) already in place.
namespace DeviceChoice
{
// Results of the alerts' buttons.
constexpr int okResult = 1;
constexpr int cancelResult = 0;

// The user took the device at address: the link is aimed there, "IP.txt" holds it and the
// instance counts as connected. A known serial is stored; without one the processor reads
// the serial and the state port from the device.
void Connect (GlobalData& data, TCPIP& tcpip, const std::string& address, const std::string& serial = {});

// The user declined, or the question went away unanswered: the search ends without a
// device; the address, the serial and "IP.txt" stay as they were.
void LeaveUnconnected (GlobalData& data);

// A framework alert's answer: "OK" with a device chosen connects to it, anything else
// leaves the instance unconnected. entry is the 0-based item of the alert's list, -1 for none.
void Answer (GlobalData& data, TCPIP& tcpip, int result, int entry);

// The address behind item entry (0-based) of the alerts' lists; empty when there is none.
std::string AddressOfEntry (const GlobalData& data, int entry);

// What one framework alert shows.
struct AlertText
{
    juce::String title, message;
    juce::StringArray entries;
};

// chooseDeviceAlertRequest: several devices, none accepted, no serial stored.
AlertText MoreThanOneDevice (const GlobalData& data);
// severalDevicesAlertRequest: the usual device is missing, others of its kind answered.
AlertText WhereIsMyDevice (const GlobalData& data, const juce::String& productName);
// devicesOccupiedAlertRequest: every device found is in use by another instance.
AlertText DevicesOccupied (const GlobalData& data, const juce::String& productName);

// otherDeviceAlertRequest: the text of MyAlertWindow.
juce::String FoundAnotherDeviceMessage (const juce::String& productName);
} // namespace DeviceChoice
