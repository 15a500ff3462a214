#pragma once

#include "BroadcastTestSupport.h"

#include <optional>

namespace broadcast_test
{
// An emulated unit that sends a state message only when told to, so a test knows which
// messages exist: each carries the clip value it was sent with.
class QuietUnit
{
public:
    QuietUnit (BroadcastSocketTest& test, const std::string& address, int statePort)
    {
        auto config = emulator::DeviceConfig::At (address, statePort, "QM" + address);
        config.stateIntervalMs = 0;
        device = &test.StartDevice (config);
        // A new destination gets a message at once; it must have gone before anyone
        // listens, or it would come first.
        device->SetStateDestination ("127.0.0.1");
        EXPECT_TRUE (Eventually ([this] { return device->StateMessagesSent() > 0; }));
    }

    // Sends one message and waits until it has left; false when the unit sent nothing.
    bool Send (int clip)
    {
        const int before = device->StateMessagesSent();
        device->SetClip (clip);
        return Eventually ([&] { return device->StateMessagesSent() > before; });
    }

    emulator::DeviceEmulator& Device() { return *device; }

private:
    emulator::DeviceEmulator* device = nullptr;
};

// The clip value a state message carries, if the text is one.
inline std::optional<int> ClipOf (const std::string& message)
{
    const std::string key = "\"clip\": ";
    const auto at = message.find (key);
    if (at == std::string::npos)
        return std::nullopt;
    return std::stoi (message.substr (at + key.size()));
}

// The first text one instance receives within a number of 50 ms waits; empty when all were empty.
inline std::string FirstMessage (Broadcast& broadcast, int waits = 20)
{
    for (int i = 0; i < waits; ++i)
    {
        auto text = broadcast.ReceiveDeviceMessage ("ignored");
        if (! text.empty())
            return text;
    }
    return {};
}

// Every clip value an instance still has to take, oldest first.
inline std::vector<int> PendingClips (Broadcast& broadcast)
{
    std::vector<int> clips;
    for (auto text = broadcast.ReceiveDeviceMessage ("ignored"); ! text.empty();
         text = broadcast.ReceiveDeviceMessage ("ignored"))
        clips.push_back (ClipOf (text).value_or (-1));
    return clips;
}
} // namespace broadcast_test
