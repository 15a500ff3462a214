#pragma once

#include <JuceHeader.h>

#include <optional>
#include <string>

class GlobalSettings;
class TCPIP;

// Reads the device's serial ("/dinfo") and the UDP port of its state messages
// ("/info") over an instance's TCPIP. Used by the device search and by the processor.
//
// Each value is read only from the reply to its own request, and only when that reply
// was accepted: a failed request, a refused reply or a missing marker gives no value,
// never a piece of the status line or of another caller's reply.
class DeviceInfoReader
{
public:
    // Shorter replies are refused.
    static constexpr std::size_t minDinfoLength = 200;
    static constexpr std::size_t minInfoLength = 5;
    static constexpr std::size_t serialLength = 10;
    static constexpr const char* serialError = "Error";

    DeviceInfoReader (TCPIP& tcpip, const GlobalSettings& globalSettings);

    // The serial from "/dinfo", or nothing when it cannot be read.
    std::optional<std::string> ReadSerial();
    // ReadSerial, with "Error" for nothing. Never store "Error" as a serial: the next
    // search would take the right device for another one.
    std::string GetSerialFromDevice();

    // The UDP port from "/info"; 0 when it cannot be read.
    int GetDevicePort();

    static bool IsRefusedDinfo (const std::string& reply);
    static bool IsRefusedInfo (const std::string& reply);

    // The serial of an accepted "/dinfo" reply: exactly serialLength characters that
    // can stand in "GuiSettings.txt" (no ';', quote or control character), else nothing.
    static std::optional<std::string> SerialOf (const std::string& reply);
    // The port of an accepted "/info" reply when it is one (1..65535), else nothing.
    static std::optional<int> PortOf (const std::string& reply);

    // A log text for bytes from the network, which need not be valid UTF-8.
    static juce::String LogText (const std::string& text);

private:
    void Log (int code, const std::string& text, int line) const;

    TCPIP& tcpip;
    const GlobalSettings& globalSettings;

    DeviceInfoReader (const DeviceInfoReader&) = delete;
    DeviceInfoReader& operator= (const DeviceInfoReader&) = delete;
};
