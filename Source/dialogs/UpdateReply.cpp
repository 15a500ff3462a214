/*
 * Cuts the update server's reply into an answer kind, an update flag and a download path by fixed
 * character positions. It also builds the request path with the serial percent-encoded, and checks
 * a download path before use.
 */
#include "dialogs/UpdateReply.h"

namespace UpdateReply
{
namespace
{
constexpr auto none = std::string::npos;

// The text after the first ",", or all of it when there is none.
std::string AfterFirstComma (const std::string& text)
{
    const auto comma = text.find (',');
    return comma == none ? text : text.substr (comma + 1);
}
} // namespace

Reading Cut (const std::string& reply)
{
    // Anything after a zero character is ignored; without one, the whole reply is kept.
    const auto text = reply.substr (0, reply.find ('\0'));

    Reading reading;
    if (text.find ("404") != none)
    {
        reading.kind = Kind::noInformation;
        return reading;
    }

    if (text.find (':') == none)
        return reading;

    // For {"a":1,"update":true,"path":"/x/y"}: r1 is "update":true,"path":"/x/y"}, c2 is 8 and k2
    // is 13, so flag is :true,"path": and update is true. Then r2 is "path":"/x/y"}, c3 is 6, q is
    // 12, start is 8 and length is 4, which gives the path /x/y.
    const auto r1 = AfterFirstComma (text);
    const auto c2 = r1.find (':');
    if (c2 == none)
        return reading;

    const auto k2 = r1.find (',');
    const auto flag = r1.substr (c2, k2); // substr stops at the end of r1; npos runs to it
    const auto r2 = AfterFirstComma (r1);

    // Signed positions: a missing ":" counts as -1, so the path then starts at 1.
    const auto c3 = r2.find (':') == none ? -1L : static_cast<long> (r2.find (':'));
    const auto q = r2.rfind ('"') == none ? -1L : static_cast<long> (r2.rfind ('"'));
    const long start = c3 + 2;
    const long size = static_cast<long> (r2.size());
    if (start > size)
        return reading;

    const long length = q - c3 - 2;
    // A negative length (the last quote lies before the start) or one running past r2 takes the
    // rest of r2 instead.
    const bool toTheEnd = length < 0 || start + length > size;

    reading.kind = Kind::cut;
    reading.update = flag.find ("true") != none;
    reading.downloadPath = toTheEnd ? r2.substr (static_cast<std::size_t> (start))
                                    : r2.substr (static_cast<std::size_t> (start), static_cast<std::size_t> (length));
    return reading;
}

std::string SerialPart (const std::string& serial)
{
    if (serial.size() <= 3)
        return {};

    static constexpr char hex[] = "0123456789ABCDEF";
    std::string part;
    // The size is known to be above 3, so substr at 3 cannot throw; for example, serial "ABC12 3"
    // gives "12%203".
    for (const char c : serial.substr (3, 20))
    {
        const auto byte = static_cast<unsigned char> (c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '_';
        if (plain)
        {
            part += c;
        }
        else
        {
            part += '%';
            // High nibble, then low nibble, so a blank (0x20) becomes %20.
            part += hex[byte >> 4];
            part += hex[byte & 0x0f];
        }
    }
    return part;
}

std::string RequestPath (const std::string& serial, const std::string& version)
{
    return "/Plugin/Windows/" + SerialPart (serial) + "/" + version;
}

bool IsSafeDownloadPath (const std::string& path)
{
    if (path.empty())
        return true;

    if (path.front() != '/' || path.find ("//") != none)
        return false;

    for (const char c : path)
    {
        const auto byte = static_cast<unsigned char> (c);
        if (byte <= 0x20 || byte == 0x7f || c == '@' || c == '\\' || c == ':' || c == '"' || c == '\'' || c == '<' ||
            c == '>')
            return false;
    }
    return true;
}
} // namespace UpdateReply
