/*
 * Builds every text the emulated device sends: HTTP replies with fixed headers, the "/dinfo"
 * object, state messages with all table rows plus comp and clip, the "/info" body, the balance
 * body and the discovery replies. Texts are joined by plain concatenation, so configured strings
 * appear verbatim, unescaped. Lengths are adjusted by inserting blanks just before the closing
 * brace, which leaves every value at its offset from its marker.
 */
#include "DeviceTexts.h"

#include <locale>
#include <sstream>

namespace emulator
{
const std::string discoveryGreeting = "Ciao Mac ist hier";

namespace
{
// The "/dinfo" body length DinfoReply pads to, closing brace included.
constexpr std::size_t dinfoBodyLength = 256;
const char* const firmwareVersion = "2.3.10";

std::string DinfoBodyCore (const DeviceConfig& config, bool withShortName, bool withFirmware)
{
    // The object is left open so that CloseObject can pad it and then close it.
    std::string body = "{SNR: \"" + config.serial + "\", dname: \"" + config.name + "\", mac: \"" + config.mac + "\"";
    if (withShortName)
        body += ", model: \"" + config.shortName + "\"";
    if (withFirmware)
        body += ", fw: \"" + std::string (firmwareVersion) + "\"";
    return body;
}

std::string CloseObject (const std::string& core, std::size_t length)
{
    // Blanks fill up to length minus the brace: a 100-character core padded to 256 gets 155
    // blanks. A core of length - 1 or more gets none, so the body is then longer than length.
    const auto blanks = length > core.size() + 1 ? length - core.size() - 1 : 0;
    return core + std::string (blanks, ' ') + "}";
}
} // namespace

std::string HttpReply (int status, const std::string& body)
{
    // Any status other than 200 gets the 404 status line.
    const std::string statusLine = status == 200 ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found";
    return statusLine + "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string (body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

std::string NotFoundBody() { return "<html><body><h1>Error 404</h1><p>Not Found</p></body></html>"; }

std::string KnobAcceptedBody() { return "OK"; }

std::string DinfoReply (const DeviceConfig& config, bool withShortName)
{
    return HttpReply (200, CloseObject (DinfoBodyCore (config, withShortName, true), dinfoBodyLength));
}

std::string DinfoReplyOfLength (const DeviceConfig& config, std::size_t totalLength)
{
    const auto core = DinfoBodyCore (config, true, false);
    // The search goes up one body byte at a time because Content-Length grows a digit at 10, 100,
    // ... bytes, so the total is not a fixed offset from the body: a body going from 99 to 100
    // bytes adds two bytes to the reply. The first exact match is returned, and the loop stops
    // once a reply overshoots.
    for (auto bodyLength = core.size() + 1; bodyLength <= totalLength; ++bodyLength)
    {
        auto reply = HttpReply (200, CloseObject (core, bodyLength));
        if (reply.size() == totalLength)
            return reply;
        if (reply.size() > totalLength)
            break;
    }
    // Used when no padded body gives exactly totalLength bytes: the unpadded object, closed at
    // once.
    return HttpReply (200, core + "}");
}

std::string StateMessageText (const std::string& deviceName, const StateSnapshot& state)
{
    // The device name is the only key of the outer object; rows follow table order, each with its
    // five numbers in ControlRecord order.
    std::string text = "{\"" + deviceName + "\":[";
    for (std::size_t control = 0; control < state.controls.size(); ++control)
    {
        const auto& record = state.controls[control];
        text += control == 0 ? "[" : ",[";
        text += std::to_string (record.value) + ", " + std::to_string (record.maximum) + ", " +
                std::to_string (record.minimum) + ", " + std::to_string (record.unused) + ", " +
                std::to_string (record.manualOverwrite) + "]";
    }
    text += "], \"comp\":[" + std::to_string (state.compFirst) + ", " + std::to_string (state.compSecond) + "]";
    text += ", \"clip\": " + std::to_string (state.clip) + "}";
    return text;
}

std::string InfoBody (const std::string& deviceName, const StateSnapshot& state, int port)
{
    auto text = StateMessageText (deviceName, state);
    // Inserting before the last character keeps the port inside the object as its final member; a
    // negative port leaves the state message unchanged.
    if (port >= 0)
        text.insert (text.size() - 1, ", \"port\": " + std::to_string (port));
    return text;
}

std::string PadMessage (const std::string& message, std::size_t length)
{
    // Messages already at or above length come back unchanged; the empty check keeps size() - 1
    // from wrapping. A 2000-byte message padded to 2047 gets 47 blanks before its brace.
    if (message.size() >= length || message.empty())
        return message;
    auto padded = message;
    padded.insert (padded.size() - 1, std::string (length - message.size(), ' '));
    return padded;
}

std::string BalanceBody (float balance)
{
    // Two blanks: the value stands five characters after the "e" of `e": `, where the
    // plug-in reads it, and a reader that starts four after skips the extra blank.
    return "{\"balance\":  " + FormatNumber (balance) + "}";
}

std::string FormatNumber (double value)
{
    std::ostringstream text;
    // The classic locale keeps the decimal point a "." whatever the global locale is; precision 6
    // in default notation gives six significant digits, so 0.1234567 becomes "0.123457".
    text.imbue (std::locale::classic());
    text.precision (6);
    text << value;
    return text.str();
}

std::string DiscoveryReply (const std::string& serial, const std::string& shortName)
{
    return "{\"serial\":\"" + serial + "\",\"type\":\"" + shortName + "\"}";
}

std::string MalformedDiscoveryReply (const std::string& serial, const std::string& shortName)
{
    // No colon and no quotes, unlike DiscoveryReply.
    return shortName + " serial " + serial;
}
} // namespace emulator
