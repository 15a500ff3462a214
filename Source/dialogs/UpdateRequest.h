#pragma once

#include <JuceHeader.h>

#include <cstddef>
#include <optional>
#include <string>

#include "platform/HttpFetch.h"

// One request to the update server: GET or POST with an empty body, no extra headers, a
// connection time-out of 10 s, at most 5 redirects. The reply body is read whole, but
// never more than UpdateReply::maxReplyBytes and never for longer than the read limit.
// Another thread may Stop it at any point: the request then ends at once, so its owner
// can join the thread that runs it without waiting on the server.
class UpdateRequest
{
public:
    using Method = HttpFetch::Method;

    static constexpr int connectionTimeoutMs = 10000;
    static constexpr int maxRedirects = 5;
    // A server that trickles its reply may keep the check no longer than this.
    static constexpr int readLimitMs = 30000;

    UpdateRequest();
    // Tests shorten the bounds to see them work in a short time.
    UpdateRequest (int readLimitMsToUse, std::size_t maxReplyBytesToUse);

    // The body, or nothing: no connection, a refused or untrusted certificate, a time-out,
    // a reply over the size limit, or a stop.
    std::optional<std::string> Fetch (const juce::String& address, Method method)
    {
        return fetch.Fetch (address, method);
    }

    // Ends a fetch under way on another thread, and any fetch started afterwards.
    void Stop() { fetch.Stop(); }

private:
    HttpFetch fetch;
};
