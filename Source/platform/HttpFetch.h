#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

// One HTTP or HTTPS request whose reply body is read whole on the calling thread, and
// that another thread may end at any moment: the fetch then returns within a fraction of
// a second, whatever the server does (silent, stalled after its headers, trickling).
// The framework's stream cannot do this on Linux: once the body has begun, its read waits
// until its buffer is full or libcurl's low-speed limit ends it.
class HttpFetch
{
public:
    struct Limits
    {
        int connectionTimeoutMs = 10000;
        int maxRedirects = 5;
        // A longer body is not read on: the fetch fails as soon as it passes this.
        std::size_t maxBodyBytes = 64 * 1024;
        // From the reply's first byte; a server that trickles fails the fetch at this time.
        int readLimitMs = 30000;
    };

    enum class Method
    {
        get,
        post // with an empty body
    };

    explicit HttpFetch (Limits limits);
    ~HttpFetch();

    // The body, or nothing: no connection, a refused or untrusted certificate, a time-out,
    // too many redirects, a body over a limit, or a stop. No extra headers are sent.
    std::optional<std::string> Fetch (const juce::String& address, Method method);

    // From any thread: a fetch under way ends at once, and every later one at its start.
    void Stop();

private:
    const Limits limits;
    std::atomic<bool> stopped { false };

#if JUCE_WINDOWS
    std::optional<std::string> ReadBody (juce::WebInputStream& stream);

    // The framework's stream, cancelled from the stopping thread (which unblocks its read).
    std::mutex streamLock;
    juce::WebInputStream* current = nullptr; // guarded by streamLock
#endif

    HttpFetch (const HttpFetch&) = delete;
    HttpFetch& operator= (const HttpFetch&) = delete;
};
