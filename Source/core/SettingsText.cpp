#include "core/SettingsText.h"

#include <JuceHeader.h>

#include <algorithm>
#include <limits>

namespace SettingsText
{
std::string FromFileBytes (const void* data, std::size_t size)
{
    if (data == nullptr)
        return {};

    // The framework looks at the byte after a file that holds nothing but a UTF-8 mark;
    // a copy ends in a zero byte there.
    const std::string bytes (static_cast<const char*> (data),
                             std::min<std::size_t> (size, std::numeric_limits<int>::max()));
    return juce::String::createStringFromData (bytes.c_str(), static_cast<int> (bytes.size())).toStdString();
}

std::array<std::string, 4> DisplayOctets (const std::string& address)
{
    std::array<std::string, 4> octets;
    std::string rest = address;

    for (auto& octet : octets)
    {
        const auto dot = rest.find ('.');
        for (const char c : rest.substr (0, dot))
        {
            octet += c;
            octet += ' ';
        }
        if (dot != std::string::npos)
            rest = rest.substr (dot + 1);
    }
    return octets;
}
} // namespace SettingsText
