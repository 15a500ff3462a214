#pragma once

#include <JuceHeader.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

// One request to the update server: GET or POST with an empty body, no extra headers, a
// connection time-out of 10 s, at most 5 redirects. The reply body is read whole, but
// never more than UpdateReply::maxReplyBytes and never for longer than the read limit.
// Another thread may Stop it: a request that has not connected yet ends at once.
class UpdateRequest
{
public:
    enum class Method
    {
        get,
        post
    };

    static constexpr int connectionTimeoutMs = 10000;
    static constexpr int maxRedirects = 5;
    // A server that trickles its reply may keep the check no longer than this.
    static constexpr int readLimitMs = 30000;

    // The body, or nothing: no connection, a refused or untrusted certificate, a time-out,
    // a reply over the size limit, or a stop.
    std::optional<std::string> Fetch (const juce::String& address, Method method);

    // Ends a fetch under way on another thread, and any fetch started afterwards.
    void Stop();

private:
    std::optional<std::string> ReadBody (juce::WebInputStream& stream);

    std::mutex streamLock;
    juce::WebInputStream* connecting = nullptr; // guarded by streamLock
    std::atomic<bool> stopped { false };
};
