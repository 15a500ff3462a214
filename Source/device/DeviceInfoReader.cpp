/*
 * Reads the device's serial from "/dinfo" and its UDP port from "/info" over the instance's TCPIP.
 * Each request has the same shape: send the GET, refuse a failed request, a 404 page or a reply
 * under the minimum length, and on refusal log every reason that applies, each with the result of
 * a reachability test. Only an accepted reply is handed to the static reply rules, SerialOf or
 * PortOf. GetSerialFromDevice is ReadSerial with the "Error" sentinel, and GetDevicePort answers 0
 * for every failure.
 */
#include "device/DeviceInfoReader.h"

#include <JuceHeader.h>

#include "core/Conversions.h"
#include "core/GlobalSettings.h"
#include "core/WriteLog.h"
#include "device/DeviceProtocol.h"
#include "device/TCPIP.h"

namespace
{
// Log code shared by every failed or refused reply in this file.
constexpr int replyErrorCode = 101;
// Separate log code for an "/info" reply that has no port marker at all.
constexpr int portMissingCode = 99999;
} // namespace

DeviceInfoReader::DeviceInfoReader (TCPIP& client, const GlobalSettings& settings)
    : tcpip (client), globalSettings (settings)
{
}

std::optional<std::string> DeviceInfoReader::ReadSerial()
{
    std::string reply;
    // A negative result means the request itself failed. The reply text is only looked at when it
    // did not fail.
    const auto result = tcpip.GetSite ("/dinfo", true, &reply);
    const auto failed = result < 0;
    // A refused reply can log several reasons. For example, a 404 page of 150 bytes is both
    // notFound and under minDinfoLength (200), so it logs two lines.
    const auto notFound = ! failed && DeviceProtocol::IsNotFound (reply);
    const auto tooShort = ! failed && reply.size() < minDinfoLength;

    if (failed || notFound || tooShort)
    {
        // The reachability test runs only on this failure path. Its one result is appended to
        // every log line below.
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
        // A refused reply yields no serial, never a piece of whatever text it did hold.
        return std::nullopt;
    }

    // Even an accepted reply can fail SerialOf, for example when the ten characters contain a ';'
    // or a quote. That case logs once and yields nothing.
    auto serial = SerialOf (reply);
    if (! serial)
        Log (replyErrorCode, "Error in GetSerialFromDevice, no serial in the reply", __LINE__);
    return serial;
}

// Callers that need a string get "Error" for every failure. They must test for it rather than
// store it.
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
        // Every refused "/info" reply gives port 0.
        return 0;
    }

    // PortFromInfo answers nothing only when the "port" marker is missing. A marker followed by
    // non-digits reads as 0, which PortOf refuses below under the other log code.
    if (! DeviceProtocol::PortFromInfo (reply))
    {
        Log (portMissingCode, "ACHTUNG PORT NICHT GEFUNDEN", __LINE__);
        return 0;
    }

    // PortOf accepts only 1..65535. For example, a reply whose five characters read as 70000 gives
    // 0 here.
    const auto port = PortOf (reply);
    if (! port)
        Log (replyErrorCode, "Error in GetDevicePort, no valid port in the reply", __LINE__);
    return port.value_or (0);
}

void DeviceInfoReader::Log (int code, const std::string& text, int line) const
{
    // Reply text may not be valid UTF-8, so LogText turns it into a safe log text. Each entry
    // carries the product name from the settings.
    WriteLog (code, LogText (text), __FILE__, line, globalSettings.GetProductName());
}
