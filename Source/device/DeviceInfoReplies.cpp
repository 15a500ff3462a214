// DeviceInfoReader's rules for the replies themselves, apart from its requests: they need
// neither the HTTP client nor the settings, so a program that only reads replies builds
// with this file alone.
#include "device/DeviceInfoReader.h"

#include "core/Utf8.h"
#include "device/DeviceProtocol.h"

namespace
{
constexpr int largestPort = 65535;

bool fitsSettingsFile (char c) { return c != ';' && c != '"' && static_cast<unsigned char> (c) >= 0x20 && c != 0x7f; }
} // namespace

juce::String DeviceInfoReader::LogText (const std::string& text)
{
    // The framework's own check lets overlong forms and surrogates through, whose length
    // it then counts short: the log would write a line without its end.
    if (Utf8::IsWellFormed (text))
        return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));

    // A reply is whatever the peer sent; its bytes must not upset the text class.
    auto ascii = text;
    for (auto& c : ascii)
        if (static_cast<unsigned char> (c) >= 0x80)
            c = '?';
    return juce::String::fromUTF8 (ascii.data(), static_cast<int> (ascii.size()));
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
