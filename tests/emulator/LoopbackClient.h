#pragma once

#include <chrono>
#include <optional>
#include <string>

// Plain POSIX client code for the emulator tests, independent of the plug-in's classes.
namespace loopback
{
// The request exactly as the plug-in writes it.
std::string PluginRequest (const std::string& path, const std::string& address);

// One connection, one request; the reply of one receive call or of everything up to the
// close. Nothing when the connection or the send fails; each wait ends after 5 s.
std::optional<std::string> GetOneReceive (const std::string& address, const std::string& path);
std::optional<std::string> GetUntilClose (const std::string& address, const std::string& path);
bool CanConnect (const std::string& address, int port);

// A connected TCP socket owned by the test.
class Connection
{
public:
    Connection (const std::string& address, int port);
    ~Connection();
    Connection (const Connection&) = delete;
    Connection& operator= (const Connection&) = delete;

    bool IsOpen() const noexcept { return socket >= 0; }
    bool Send (const std::string& text);
    // Bytes of one receive call; empty when the peer closed; nothing when the wait ran out.
    std::optional<std::string> ReceiveOnce (std::chrono::milliseconds wait);
    std::string ReceiveUntilClose (std::chrono::milliseconds wait);

private:
    int socket = -1;
};

struct Datagram
{
    std::string text;
    std::string sender;
};

// A UDP socket bound to address:port, broadcasts allowed.
class UdpEndpoint
{
public:
    UdpEndpoint (const std::string& address, int port);
    ~UdpEndpoint();
    UdpEndpoint (const UdpEndpoint&) = delete;
    UdpEndpoint& operator= (const UdpEndpoint&) = delete;

    bool IsOpen() const noexcept { return socket >= 0; }
    bool SendTo (const std::string& text, const std::string& address, int port);
    std::optional<Datagram> Receive (std::chrono::milliseconds wait);

private:
    int socket = -1;
};
} // namespace loopback
