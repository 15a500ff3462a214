#include "platform/HttpFetch.h"

#if ! JUCE_WINDOWS
#include <curl/curl.h>
#endif

#include <memory>

namespace
{
double NowMs() { return juce::Time::getMillisecondCounterHiRes(); }
} // namespace

HttpFetch::HttpFetch (Limits limitsToUse) : limits (limitsToUse) {}

HttpFetch::~HttpFetch() = default;

#if ! JUCE_WINDOWS

// libcurl's multi interface on this thread alone: it waits for the socket at most one
// poll at a time, so a stop or the read limit is seen within a poll, and nothing of
// libcurl is ever touched from the stopping thread.
namespace
{
constexpr int pollMs = 20;

// What the callbacks collect, on the fetching thread.
struct Reply
{
    std::size_t maxBytes;
    std::string body;
    bool tooLarge = false;
    double firstByteMs = 0.0; // 0: nothing received yet

    static size_t OnBody (char* data, size_t size, size_t count, void* self)
    {
        auto& reply = *static_cast<Reply*> (self);
        const auto bytes = size * count;
        reply.Started();
        if (reply.body.size() + bytes > reply.maxBytes)
        {
            reply.tooLarge = true;
            return 0; // libcurl ends the transfer with a write error
        }
        reply.body.append (data, bytes);
        return bytes;
    }

    static size_t OnHeader (char*, size_t size, size_t count, void* self)
    {
        static_cast<Reply*> (self)->Started();
        return size * count;
    }

    void Started()
    {
        if (firstByteMs == 0.0)
            firstByteMs = NowMs();
    }
};

struct CurlHandles
{
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    curl_slist* headers = nullptr;
    bool added = false;

    ~CurlHandles()
    {
        if (added)
            curl_multi_remove_handle (multi, easy);
        if (easy != nullptr)
            curl_easy_cleanup (easy);
        if (multi != nullptr)
            curl_multi_cleanup (multi);
        curl_slist_free_all (headers);
    }
};

// The options the framework's stream sets, so the server sees the same request: its
// agent, its headers for an empty POST, its low-speed limit.
bool SetOptions (CurlHandles& handles, const std::string& address, HttpFetch::Method method,
                 const HttpFetch::Limits& limits, Reply& reply)
{
    auto* easy = handles.easy;
    const auto agent = std::string ("curl/") + curl_version_info (CURLVERSION_NOW)->version;
    const long timeOutSeconds = (limits.connectionTimeoutMs + 999) / 1000;

    bool ok =
        curl_easy_setopt (easy, CURLOPT_URL, address.c_str()) == CURLE_OK &&
        curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt (easy, CURLOPT_USERAGENT, agent.c_str()) == CURLE_OK &&
        curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, limits.maxRedirects > 0 ? 1L : 0L) == CURLE_OK &&
        curl_easy_setopt (easy, CURLOPT_MAXREDIRS, static_cast<long> (limits.maxRedirects)) == CURLE_OK &&
        curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long> (limits.connectionTimeoutMs)) ==
            CURLE_OK &&
        curl_easy_setopt (easy, CURLOPT_LOW_SPEED_LIMIT, 100L) == CURLE_OK &&
        curl_easy_setopt (easy, CURLOPT_LOW_SPEED_TIME, timeOutSeconds) == CURLE_OK &&
        curl_easy_setopt (easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t> (limits.maxBodyBytes)) == CURLE_OK &&
        curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, &Reply::OnBody) == CURLE_OK &&
        curl_easy_setopt (easy, CURLOPT_WRITEDATA, &reply) == CURLE_OK &&
        curl_easy_setopt (easy, CURLOPT_HEADERFUNCTION, &Reply::OnHeader) == CURLE_OK &&
        curl_easy_setopt (easy, CURLOPT_HEADERDATA, &reply) == CURLE_OK;

    if (ok && method == HttpFetch::Method::post)
    {
        handles.headers = curl_slist_append (nullptr, "Content-Type: application/x-www-form-urlencoded");
        if (handles.headers != nullptr)
            if (auto* more = curl_slist_append (handles.headers, "Content-length: 0"))
                handles.headers = more;
        ok = handles.headers != nullptr && handles.headers->next != nullptr &&
             curl_easy_setopt (easy, CURLOPT_POST, 1L) == CURLE_OK &&
             curl_easy_setopt (easy, CURLOPT_POSTFIELDS, "") == CURLE_OK &&
             curl_easy_setopt (easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t> (0)) == CURLE_OK &&
             curl_easy_setopt (easy, CURLOPT_HTTPHEADER, handles.headers) == CURLE_OK;
    }
    return ok;
}
} // namespace

std::optional<std::string> HttpFetch::Fetch (const juce::String& address, Method method)
{
    if (stopped)
        return std::nullopt;

    CurlHandles handles;
    Reply reply { limits.maxBodyBytes, {} };
    if (handles.easy == nullptr || handles.multi == nullptr ||
        ! SetOptions (handles, address.toStdString(), method, limits, reply) ||
        curl_multi_add_handle (handles.multi, handles.easy) != CURLM_OK)
        return std::nullopt;
    handles.added = true;

    for (;;)
    {
        int running = 0;
        if (curl_multi_perform (handles.multi, &running) != CURLM_OK)
            return std::nullopt;

        int queued = 0;
        while (const auto* message = curl_multi_info_read (handles.multi, &queued))
            if (message->msg == CURLMSG_DONE && message->easy_handle == handles.easy)
            {
                if (message->data.result != CURLE_OK || reply.tooLarge || stopped)
                    return std::nullopt;
                return std::move (reply.body);
            }

        if (running == 0 || stopped)
            return std::nullopt;
        if (reply.firstByteMs != 0.0 && NowMs() - reply.firstByteMs > limits.readLimitMs)
            return std::nullopt;

        if (curl_multi_poll (handles.multi, nullptr, 0, pollMs, nullptr) != CURLM_OK)
            return std::nullopt;
    }
}

void HttpFetch::Stop() { stopped = true; }

#else

// The framework's stream over WinINet. Closing its handles from another thread is how
// WinINet lets a blocked read go, so Stop cancels the stream wherever it is.
std::optional<std::string> HttpFetch::Fetch (const juce::String& address, Method method)
{
    if (stopped)
        return std::nullopt;

    juce::WebInputStream stream (juce::URL (address), method == Method::post);
    stream.withConnectionTimeout (limits.connectionTimeoutMs);
    stream.withNumRedirectsToFollow (limits.maxRedirects);

    {
        const std::lock_guard<std::mutex> hold (streamLock);
        if (stopped)
            return std::nullopt;
        current = &stream;
    }

    std::optional<std::string> body;
    if (stream.connect (nullptr) && ! stopped && ! stream.isError())
        body = ReadBody (stream);

    const std::lock_guard<std::mutex> hold (streamLock);
    current = nullptr;
    return stopped ? std::nullopt : body;
}

std::optional<std::string> HttpFetch::ReadBody (juce::WebInputStream& stream)
{
    if (stream.getTotalLength() > static_cast<juce::int64> (limits.maxBodyBytes))
        return std::nullopt;

    const auto deadline = NowMs() + limits.readLimitMs;
    std::string body;

    // One byte a read: WinINet fills the whole buffer it is given before it returns, so a
    // larger read of a trickling reply would pass the read limit. It buffers the
    // connection itself, so this costs only calls.
    while (! stream.isExhausted())
    {
        if (stopped || NowMs() > deadline)
            return std::nullopt;

        char byte = 0;
        if (stream.read (&byte, 1) <= 0)
            break;

        if (body.size() + 1 > limits.maxBodyBytes)
            return std::nullopt;
        body += byte;
    }

    if (stream.isError())
        return std::nullopt;
    return body;
}

void HttpFetch::Stop()
{
    const std::lock_guard<std::mutex> hold (streamLock);
    stopped = true;
    if (current != nullptr)
        current->cancel();
}

#endif
