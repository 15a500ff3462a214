#include "core/Utf8.h"

namespace Utf8
{
namespace
{
bool IsContinuation (unsigned char byte) noexcept { return (byte & 0xc0u) == 0x80u; }

// The length of the sequence that starts with `lead`, and the range its second byte must
// lie in to rule out overlong forms, surrogates and values above U+10FFFF; 0 for no lead.
struct Lead
{
    int length;
    unsigned char secondLow, secondHigh;
};

Lead LeadOf (unsigned char byte) noexcept
{
    if (byte < 0x80u)
        return { 1, 0, 0 };
    if (byte >= 0xc2u && byte <= 0xdfu)
        return { 2, 0x80u, 0xbfu };
    if (byte == 0xe0u)
        return { 3, 0xa0u, 0xbfu };
    if (byte == 0xedu)
        return { 3, 0x80u, 0x9fu };
    if (byte >= 0xe1u && byte <= 0xefu)
        return { 3, 0x80u, 0xbfu };
    if (byte == 0xf0u)
        return { 4, 0x90u, 0xbfu };
    if (byte >= 0xf1u && byte <= 0xf3u)
        return { 4, 0x80u, 0xbfu };
    if (byte == 0xf4u)
        return { 4, 0x80u, 0x8fu };
    return { 0, 0, 0 };
}
} // namespace

bool IsWellFormed (std::string_view bytes) noexcept
{
    for (std::size_t at = 0; at < bytes.size();)
    {
        const auto lead = LeadOf (static_cast<unsigned char> (bytes[at]));
        if (lead.length == 0 || bytes.size() - at < static_cast<std::size_t> (lead.length))
            return false;

        if (lead.length > 1)
        {
            const auto second = static_cast<unsigned char> (bytes[at + 1]);
            if (second < lead.secondLow || second > lead.secondHigh)
                return false;
            for (int i = 2; i < lead.length; ++i)
                if (! IsContinuation (static_cast<unsigned char> (bytes[at + static_cast<std::size_t> (i)])))
                    return false;
        }
        at += static_cast<std::size_t> (lead.length);
    }
    return true;
}
} // namespace Utf8
