#include "core/SettingsText.h"

#include <JuceHeader.h>

#include <algorithm>
#include <limits>

namespace SettingsText
{
std::string FromFileBytes (const void* data, std::size_t size)
{
    const auto bytes = static_cast<int> (std::min<std::size_t> (size, std::numeric_limits<int>::max()));
    return juce::String::createStringFromData (data, bytes).toStdString();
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
