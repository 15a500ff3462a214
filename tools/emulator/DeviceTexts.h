#pragma once

#include "DeviceEmulator.h"
#include "DeviceState.h"

#include <cstddef>
#include <string>

// The texts the device sends, shaped so that the plug-in's readers find every value at the
// place where they look for it: the "/dinfo" serial 7 characters after the start of "{SNR: ",
// the name 8 after "dname:", the hardware address 6 after "mac:", the "/info" port 7 after
// "port", the balance 5 after `e": `, the discovery serial inside the first double quotes
// after the first colon. Nothing before a marker may contain that marker, so the headers
// hold none of "{", "port", "comp", "clip", "mac:", `e": ` or the short name.
namespace emulator
{
extern const std::string discoveryGreeting;

std::string HttpReply (int status, const std::string& body);
std::string NotFoundBody();
std::string KnobAcceptedBody();

// The "/dinfo" reply, status line and headers included. The serial is read as exactly ten
// characters, so a serial of another length does not come out as configured.
std::string DinfoReply (const DeviceConfig& config, bool withShortName);
// The same reply made exactly totalLength bytes long (longer only if the values do not fit).
std::string DinfoReplyOfLength (const DeviceConfig& config, std::size_t totalLength);

std::string StateMessageText (const std::string& deviceName, const StateSnapshot& state);
// The "/info" body: a state message that also names the state port (none when port < 0).
std::string InfoBody (const std::string& deviceName, const StateSnapshot& state, int port);
// Blanks before the closing brace until the message is exactly length bytes long.
std::string PadMessage (const std::string& message, std::size_t length);

std::string BalanceBody (float balance);
// Six significant digits in the classic "C" form, like the plug-in writes its values.
std::string FormatNumber (double value);

std::string DiscoveryReply (const std::string& serial, const std::string& shortName);
// Carries the same data without the colon the reader starts at, so a correct reader skips it.
std::string MalformedDiscoveryReply (const std::string& serial, const std::string& shortName);
} // namespace emulator
