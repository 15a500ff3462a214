// A device's raw HTTP reply (status line and headers included) as the plug-in reads it:
// the 404 test, the values of "/dinfo", "/info" and "/balance", the rules that accept a
// reply, and the log text of a refused one.
#include "FuzzRequire.h"
#include "device/DeviceInfoReader.h"
#include "device/DeviceProtocol.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
bool FitsSettingsFile (char c) { return c != ';' && c != '"' && static_cast<unsigned char> (c) >= 0x20 && c != 0x7f; }

void ReadDinfo (const std::string& reply)
{
    DeviceInfoReader::IsRefusedDinfo (reply);

    if (const auto serial = DeviceInfoReader::SerialOf (reply))
    {
        FUZZ_REQUIRE (serial->size() == DeviceInfoReader::serialLength);
        for (const auto c : *serial)
            FUZZ_REQUIRE (FitsSettingsFile (c));
    }
    if (const auto name = DeviceProtocol::DeviceNameFromDinfo (reply))
        FUZZ_REQUIRE (name->size() <= 30 && name->find ('"') == std::string::npos);
    if (const auto mac = DeviceProtocol::MacFromDinfo (reply))
        FUZZ_REQUIRE (mac->size() <= 17);
}

void ReadInfoAndBalance (const std::string& reply)
{
    DeviceInfoReader::IsRefusedInfo (reply);
    DeviceProtocol::PortFromInfo (reply);
    if (const auto port = DeviceInfoReader::PortOf (reply))
        FUZZ_REQUIRE (*port >= 1 && *port <= 65535);
    if (const auto balance = DeviceProtocol::BalanceFromReply (reply))
        FUZZ_REQUIRE (std::isfinite (*balance));
}

// What the log makes of the text: the line is built and written as UTF-8.
void LogReply (const std::string& reply)
{
    const auto text = DeviceInfoReader::LogText (reply);
    const auto line = juce::String (101) + ":::" + text + ":::DeviceInfoReader.cpp:::1:::\r\n";
    FUZZ_REQUIRE (line.length() >= 0);
    const auto bytes = std::string (line.toRawUTF8(), line.getNumBytesAsUTF8());
    FUZZ_REQUIRE (juce::CharPointer_UTF8::isValidString (bytes.data(), static_cast<int> (bytes.size())));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string reply (reinterpret_cast<const char*> (data), size);
    DeviceProtocol::IsNotFound (reply);
    ReadDinfo (reply);
    ReadInfoAndBalance (reply);
    LogReply (reply);
    return 0;
}
