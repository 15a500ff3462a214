#pragma once

#include "FileDescriptor.h"

#include "SocketApi.h"

#include <chrono>
#include <optional>
#include <string>

// The few socket calls the emulator needs, with errors as text.
namespace emulator
{
// Four decimal octets 0..255 and nothing else.
std::optional<in_addr> ParseIpv4 (const std::string& text);
std::string FormatIpv4 (in_addr address);
sockaddr_in MakeSocketAddress (in_addr address, int port);

// A non-blocking UDP socket bound to address:port (port 0: any). With reuseAddress several
// sockets of this and other processes may hold the same port, which the discovery port needs.
FileDescriptor OpenUdpSocket (in_addr address, int port, bool reuseAddress, std::string& error);
// A non-blocking TCP socket listening on address:port.
FileDescriptor OpenTcpListener (in_addr address, int port, std::string& error);

bool SendDatagram (int socket, const std::string& text, in_addr to, int port);
// Writes the whole text to a connected non-blocking socket, giving up after the time limit.
// The text normally leaves in one send call, so one receive on the other side gets it whole.
bool SendWhole (int socket, const std::string& text, std::chrono::milliseconds limit);
} // namespace emulator
