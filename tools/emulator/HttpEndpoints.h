#pragma once

#include "DeviceEmulator.h"
#include "DeviceState.h"
#include "TrafficLog.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace emulator
{
// What the server does with a connection once its request is in.
struct HttpAction
{
    enum class Kind
    {
        reply,       // send the text in one send, then close
        splitReply,  // send the text in two parts with a pause between them, then close
        lateReply,   // send the text in one send after the delay, then close
        closeAtOnce, // close without sending anything
        holdOpen     // send nothing and keep the connection open
    };
    Kind kind = Kind::reply;
    std::string text;
    std::chrono::milliseconds delay { 0 }; // lateReply
};

// The device's pages: turns one request into the action and the change of state it causes.
class HttpEndpoints
{
public:
    struct Hooks
    {
        std::function<void (const std::string& requester)> infoRequested;
        std::function<void()> stateChanged;
    };

    HttpEndpoints (const DeviceConfig& config, DeviceState& state, TrafficLog& log, const std::atomic<HttpFault>& fault,
                   Hooks hooks);

    HttpAction Handle (const std::string& request, const std::string& peerAddress);

    // The path of "GET <path> HTTP/1.1", nothing for any other request line.
    static std::optional<std::string> RequestedPath (const std::string& request);

private:
    std::string Reply (const std::string& path, const std::string& peerAddress, HttpFault fault);
    std::string KnobReply (const std::string& query);
    std::string BalanceWriteReply (const std::string& value);

    const DeviceConfig& config;
    DeviceState& state;
    TrafficLog& log;
    const std::atomic<HttpFault>& fault;
    Hooks hooks;
    int repliesGiven = 0; // the server's thread only
};
} // namespace emulator
