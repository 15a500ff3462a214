#pragma once

#include <array>
#include <optional>
#include <string>

// How the plug-in reads the device's texts, written out independently of the emulator so the
// tests check its replies against the reader rather than against its own writer.
namespace readings
{
// count characters from offset after the start of the marker's first occurrence; empty when
// the marker is missing or the value would start beyond the text.
std::string ValueAfter (const std::string& text, const std::string& marker, std::size_t offset, std::size_t count);

std::string Serial (const std::string& dinfoReply);
std::string DeviceName (const std::string& dinfoReply);
std::string HardwareAddress (const std::string& dinfoReply);
int Port (const std::string& infoReply);
std::optional<float> Balance (const std::string& balanceReply);
// The serial of an accepted discovery reply; nothing when the reply does not count.
std::optional<std::string> DiscoverySerial (const std::string& reply, const std::string& shortName);

struct State
{
    std::array<std::array<int, 5>, 22> records {};
    std::optional<float> compFirst;
    std::optional<float> compSecond;
    std::optional<int> clip;
};
State ParseState (const std::string& message);
} // namespace readings
