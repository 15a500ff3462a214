#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Plays the hardware unit over real sockets: HTTP on <address>:80, discovery on UDP
// 4029, state messages to the UDP port it names in "/info". Used in-process by the
// tests and by the command-line program. It binds only the address it is given,
// which must be a loopback address or one of a test's own veth addresses.
namespace emulator
{
constexpr int controlCount = 22;

// One row of the device's control table, as its state messages carry it.
struct ControlRecord
{
    int value = 0;
    int maximum = 100;
    int minimum = 0;
    int unused = 0;
    int manualOverwrite = 0;
};

// Ways to misbehave, for the tests of the plug-in's failure handling.
enum class HttpFault
{
    none,
    noListener,        // nothing listens on port 80
    acceptNeverAnswer, // accepts, reads the request, never answers nor closes
    closeWithoutReply, // accepts, reads the request, closes at once
    splitReply,        // the reply in two sends with a pause between them
    shortDinfo,        // "/dinfo" of 199 characters
    notFoundInfo,      // "Error 404" for "/info"
    notFoundDinfo,     // "Error 404" for "/dinfo"
    missingPort,       // "/info" without "port"
    missingShortName   // "/dinfo" without the device short name
};

enum class DiscoveryFault
{
    none,
    noReply,
    doubleReply, // every greeting answered twice
    lateReply,   // answered after more than 1 s
    malformedReply
};

enum class StateFault
{
    none,
    silence,     // no state messages
    wrongSender, // state messages from another address than the device's
    oversized,   // state messages of 2048 bytes
    largest      // state messages of 2047 bytes, the most the plug-in takes
};

// One HTTP request as received, with the moment its last byte was read, so a benchmark
// in the same process can time the way from the plug-in to the device.
struct ReceivedRequest
{
    std::string text;
    std::chrono::steady_clock::time_point receivedAt;
};

struct DeviceConfig
{
    std::string address = "127.0.0.2";
    std::string serial = "QM00012345";
    std::string name = "Quellm Studio";
    std::string mac = "02:00:00:00:00:01";
    std::string shortName = "QUELLM";
    int statePort = 4100;     // the UDP port named in "/info"
    int stateIntervalMs = 20; // periodic state messages; 0 sends only after changes
    std::string wrongSenderAddress = "127.0.0.99";
    int splitPauseMs = 200;      // the pause inside a split reply
    int lateReplyDelayMs = 1500; // the delay of a late discovery reply
    // A unit still starting up: its first slowStartReplies HTTP replies each come this late.
    int slowStartReplies = 0;
    int slowStartDelayMs = 0;

    // A device at the address that names statePort in "/info", all else as above.
    static DeviceConfig At (std::string deviceAddress, int port, std::string deviceSerial = "QM00012345")
    {
        DeviceConfig config;
        config.address = std::move (deviceAddress);
        config.statePort = port;
        config.serial = std::move (deviceSerial);
        return config;
    }
};

class DeviceEmulator
{
public:
    explicit DeviceEmulator (DeviceConfig config);
    ~DeviceEmulator();

    // False (with a reason in LastError) when a socket cannot be bound, and for an address
    // that is neither loopback nor held by an interface named "qtest...".
    bool Start();
    void Stop();
    std::string LastError() const;
    const DeviceConfig& Config() const noexcept;

    // The control table. Controls start with plausible ranges and values.
    ControlRecord GetControl (int control) const;
    void SetControl (int control, const ControlRecord& record);
    // Turns a control "on the panel": stores the value and sets its manual-overwrite mark.
    void TurnOnPanel (int control, int value);
    void SetComp (int first, int second);
    void SetClip (int clip);
    float GetBalance() const;

    void SetHttpFault (HttpFault fault);
    void SetDiscoveryFault (DiscoveryFault fault);
    void SetStateFault (StateFault fault);
    // Replaces the serial carried in discovery replies (the "/dinfo" serial stays).
    void SetDiscoverySerial (const std::string& serial);

    // Every HTTP request as received, byte for byte, oldest first.
    std::vector<std::string> Requests() const;
    // The same, each with its receive time.
    std::vector<ReceivedRequest> TimedRequests() const;
    void ClearRequests();
    // HTTP connections that a client holds open at present.
    int OpenHttpConnections() const;
    // Every discovery datagram received on UDP 4029, byte for byte: those sent to the device's
    // own address or to a broadcast address of its network (the only ones it may answer).
    std::vector<std::string> Greetings() const;

    // The text of a state message for the current table ("/info" sends it with the port added).
    std::string StateMessage() const;

    // Sends this many datagrams to UDP port 4028 of the given address, from the device's own
    // address; only into loopback or a qtest network (otherwise nothing, and LastError says why).
    void FloodDiscoveryPort (const std::string& address, int datagrams);
    // Keeps sending datagrams to UDP port 4028 of the address (about one a millisecond) until
    // stopped, so a discovery pass never sees a quiet second. False (LastError) when it cannot.
    bool StartDiscoveryFlood (const std::string& address);
    void StopDiscoveryFlood();

    // Where state messages go without an "/info" request first; "/info" replaces it.
    void SetStateDestination (const std::string& address);
    // State messages sent since Start.
    int StateMessagesSent() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace emulator
