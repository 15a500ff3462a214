#include "device/DeviceInfoReader.h"

#include <JuceHeader.h>

#include "core/Conversions.h"
#include "core/GlobalSettings.h"
#include "core/WriteLog.h"
#include "device/DeviceProtocol.h"
#include "device/TCPIP.h"

namespace
{
constexpr int replyErrorCode = 101;
constexpr int portMissingCode = 99999;
constexpr int largestPort = 65535;

bool fitsSettingsFile (char c) { return c != ';' && c != '"' && static_cast<unsigned char> (c) >= 0x20 && c != 0x7f; }
} // namespace

juce::String DeviceInfoReader::LogText (const std::string& text)
{
    if (juce::CharPointer_UTF8::isValidString (text.data(), static_cast<int> (text.size())))
        return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));

    // A reply is whatever the peer sent; its bytes must not upset the text class.
    auto ascii = text;
    for (auto& c : ascii)
        if (static_cast<unsigned char> (c) >= 0x80)
            c = '?';
    return juce::String::fromUTF8 (ascii.data(), static_cast<int> (ascii.size()));
}

DeviceInfoReader::DeviceInfoReader (TCPIP& client, const GlobalSettings& settings)
    : tcpip (client), globalSettings (settings)
{
}

bool DeviceInfoReader::IsRefusedDinfo (const std::string& reply)
{
    return DeviceProtocol::IsNotFound (reply) || reply.size() < minDinfoLength;
}

bool DeviceInfoReader::IsRefusedInfo (const std::string& reply)
{
    return DeviceProtocol::IsNotFound (reply) || reply.size() < minInfoLength;
}

std::optional<std::string> DeviceInfoReader::SerialOf (const std::string& reply)
{
    const auto serial = DeviceProtocol::SerialFromDinfo (reply);
    if (! serial || serial->size() != serialLength)
        return std::nullopt;

    for (const auto c : *serial)
        if (! fitsSettingsFile (c))
            return std::nullopt;

    return serial;
}

std::optional<int> DeviceInfoReader::PortOf (const std::string& reply)
{
    const auto port = DeviceProtocol::PortFromInfo (reply);
    if (! port || *port < 1 || *port > largestPort)
        return std::nullopt;
    return port;
}

std::optional<std::string> DeviceInfoReader::ReadSerial()
{
    std::string reply;
    const auto result = tcpip.GetSite ("/dinfo", true, &reply);
    const auto failed = result < 0;
    const auto notFound = ! failed && DeviceProtocol::IsNotFound (reply);
    const auto tooShort = ! failed && reply.size() < minDinfoLength;

    if (failed || notFound || tooShort)
    {
        const auto reachable = IntToString (tcpip.TestConnection());
        if (failed)
            Log (replyErrorCode, "Error in GetSerialFromDevice, result < 0 " + reachable, __LINE__);
        if (notFound)
            Log (replyErrorCode, "Error in GetSerialFromDevice, find 404 " + reachable, __LINE__);
        if (tooShort)
            Log (replyErrorCode,
                 "Error in GetSerialFromDevice, length is " + IntToString (static_cast<int> (reply.size())) +
                     " returned = " + reply + " " + reachable,
                 __LINE__);
        return std::nullopt;
    }

    auto serial = SerialOf (reply);
    if (! serial)
        Log (replyErrorCode, "Error in GetSerialFromDevice, no serial in the reply", __LINE__);
    return serial;
}

std::string DeviceInfoReader::GetSerialFromDevice() { return ReadSerial().value_or (serialError); }

int DeviceInfoReader::GetDevicePort()
{
    std::string reply;
    const auto result = tcpip.GetSite ("/info", false, &reply);
    const auto failed = result < 0;
    const auto notFound = ! failed && DeviceProtocol::IsNotFound (reply);
    const auto tooShort = ! failed && reply.size() < minInfoLength;

    if (failed || notFound || tooShort)
    {
        const auto reachable = IntToString (tcpip.TestConnection());
        if (failed)
            Log (replyErrorCode, "Error in GetDevicePort, result < 0 " + reachable, __LINE__);
        if (notFound)
            Log (replyErrorCode, "Error in GetDevicePort, find 404 " + reachable, __LINE__);
        if (! failed && reply.size() < minDinfoLength)
            Log (replyErrorCode,
                 "Error in CheckDeviceSequenz, length is " + IntToString (static_cast<int> (reply.size())) +
                     " returned = " + reply + " " + reachable,
                 __LINE__);
        return 0;
    }

    if (! DeviceProtocol::PortFromInfo (reply))
    {
        Log (portMissingCode, "ACHTUNG PORT NICHT GEFUNDEN", __LINE__);
        return 0;
    }

    const auto port = PortOf (reply);
    if (! port)
        Log (replyErrorCode, "Error in GetDevicePort, no valid port in the reply", __LINE__);
    return port.value_or (0);
}

void DeviceInfoReader::Log (int code, const std::string& text, int line) const
{
    WriteLog (code, LogText (text), __FILE__, line, globalSettings.GetProductName());
}
