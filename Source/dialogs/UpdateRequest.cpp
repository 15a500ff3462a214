#include "dialogs/UpdateRequest.h"

#include "dialogs/UpdateReply.h"

std::optional<std::string> UpdateRequest::Fetch (const juce::String& address, Method method)
{
    if (stopped)
        return std::nullopt;

    // What URL::createInputStream does, but with the stream in hand, so that Stop can
    // cancel it while it connects.
    juce::WebInputStream stream (juce::URL (address), method == Method::post);
    stream.withConnectionTimeout (connectionTimeoutMs);
    stream.withNumRedirectsToFollow (maxRedirects);

    {
        const std::lock_guard<std::mutex> hold (streamLock);
        if (stopped)
            return std::nullopt;
        connecting = &stream;
    }

    const bool connected = stream.connect (nullptr);

    {
        // The framework's stream may be cancelled while it connects, but not while it is
        // read: from here on a stop is noticed between reads.
        const std::lock_guard<std::mutex> hold (streamLock);
        connecting = nullptr;
    }

    if (! connected || stopped || stream.isError())
        return std::nullopt;

    return ReadBody (stream);
}

std::optional<std::string> UpdateRequest::ReadBody (juce::WebInputStream& stream)
{
    const auto declared = stream.getTotalLength();
    if (declared > static_cast<juce::int64> (UpdateReply::maxReplyBytes))
        return std::nullopt;

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + readLimitMs;
    std::string body;
    char buffer[4096];

    while (! stream.isExhausted())
    {
        if (stopped || juce::Time::getMillisecondCounterHiRes() > deadline)
            return std::nullopt;

        const int read = stream.read (buffer, static_cast<int> (sizeof (buffer)));
        if (read <= 0)
            break;

        if (body.size() + static_cast<std::size_t> (read) > UpdateReply::maxReplyBytes)
            return std::nullopt;

        body.append (buffer, static_cast<std::size_t> (read));
    }

    if (stream.isError())
        return std::nullopt;

    return body;
}

void UpdateRequest::Stop()
{
    const std::lock_guard<std::mutex> hold (streamLock);
    stopped = true;
    if (connecting != nullptr)
        connecting->cancel();
}
