/*
 * Turns one raw HTTP request into an HttpAction. The request is logged, and the current fault may
 * then answer it with no reply at all. Otherwise the path is routed to a device page, and the
 * first replies are delayed for a configured slow start. The pages read and write the shared
 * DeviceState and call the optional hooks, which is how a request's effects reach the rest of the
 * emulator. The fault is loaded once per request and passed down, so one request sees a single
 * fault even if another thread changes it meanwhile.
 */
#include "HttpEndpoints.h"

#include "DeviceTexts.h"
#include "KnobQuery.h"

namespace emulator
{
namespace
{
const std::string knobPrefix = "/knob?";
const std::string balanceWritePrefix = "/balance?";
constexpr std::size_t shortDinfoLength = 199;

bool StartsWith (const std::string& text, const std::string& prefix)
{
    return text.compare (0, prefix.size(), prefix) == 0;
}
} // namespace

HttpEndpoints::HttpEndpoints (const DeviceConfig& config, DeviceState& state, TrafficLog& log,
                              const std::atomic<HttpFault>& fault, Hooks hooks)
    : config (config), state (state), log (log), fault (fault), hooks (std::move (hooks))
{
}

std::optional<std::string> HttpEndpoints::RequestedPath (const std::string& request)
{
    // Only the first line counts. For "GET /dinfo HTTP/1.1\r\n" the path is what lies between the
    // 4-byte method and the 9-byte version, "/dinfo"; a request with no CRLF yet gives nothing.
    const auto lineEnd = request.find ("\r\n");
    if (lineEnd == std::string::npos)
        return std::nullopt;
    const auto line = request.substr (0, lineEnd);
    const std::string method = "GET ";
    const std::string version = " HTTP/1.1";
    // The length test rejects "GET  HTTP/1.1" (13 bytes, no room for a path) before substr runs;
    // other methods and other HTTP versions fail too.
    if (line.size() <= method.size() + version.size() || ! StartsWith (line, method) ||
        line.compare (line.size() - version.size(), version.size(), version) != 0)
        return std::nullopt;
    auto path = line.substr (method.size(), line.size() - method.size() - version.size());
    // A space inside the path means the line has extra fields, as in "GET /a b HTTP/1.1", so it is
    // refused and Handle answers 404.
    if (path.empty() || path.find (' ') != std::string::npos)
        return std::nullopt;
    return path;
}

HttpAction HttpEndpoints::Handle (const std::string& request, const std::string& peerAddress)
{
    // Every request is logged, including those that a fault then leaves unanswered.
    log.AddRequest (request);
    const auto currentFault = fault.load();
    if (currentFault == HttpFault::acceptNeverAnswer)
        return { HttpAction::Kind::holdOpen, {} };
    if (currentFault == HttpFault::closeWithoutReply)
        return { HttpAction::Kind::closeAtOnce, {} };

    const auto path = RequestedPath (request);
    auto text = path ? Reply (*path, peerAddress, currentFault) : HttpReply (404, NotFoundBody());
    // Only requests that get text count toward the slow start, 404s included; holdOpen and
    // closeAtOnce do not use it up. With slowStartReplies 2, the first two answers are lateReply
    // and the third goes out normally. A late reply also takes precedence over the splitReply
    // fault.
    if (repliesGiven < config.slowStartReplies)
    {
        ++repliesGiven;
        return { HttpAction::Kind::lateReply, std::move (text), std::chrono::milliseconds (config.slowStartDelayMs) };
    }
    const auto kind = currentFault == HttpFault::splitReply ? HttpAction::Kind::splitReply : HttpAction::Kind::reply;
    return { kind, std::move (text) };
}

std::string HttpEndpoints::Reply (const std::string& path, const std::string& peerAddress, HttpFault currentFault)
{
    if (path == "/dinfo")
    {
        if (currentFault == HttpFault::notFoundDinfo)
            return HttpReply (404, NotFoundBody());
        if (currentFault == HttpFault::shortDinfo)
            return DinfoReplyOfLength (config, shortDinfoLength);
        // The flag is false only under the missingShortName fault.
        return DinfoReply (config, currentFault != HttpFault::missingShortName);
    }
    if (path == "/info")
    {
        if (currentFault == HttpFault::notFoundInfo)
            return HttpReply (404, NotFoundBody());
        // The plug-in listens for state messages on the address it asked from.
        if (hooks.infoRequested)
            hooks.infoRequested (peerAddress);
        // Under missingPort, InfoBody receives -1 in place of the configured state port.
        const int port = currentFault == HttpFault::missingPort ? -1 : config.statePort;
        return HttpReply (200, InfoBody (config.name, state.Snapshot(), port));
    }
    // The exact "/balance" read is tested before the "/balance?" write prefix. A bare "/knob"
    // without '?' falls through to 404.
    if (path == "/balance")
        return HttpReply (200, BalanceBody (state.Balance()));
    if (StartsWith (path, balanceWritePrefix))
        return BalanceWriteReply (path.substr (balanceWritePrefix.size()));
    if (StartsWith (path, knobPrefix))
        return KnobReply (path.substr (knobPrefix.size()));
    return HttpReply (404, NotFoundBody());
}

std::string HttpEndpoints::KnobReply (const std::string& query)
{
    const auto pairs = ParseKnobQuery (query);
    for (const auto& [control, value] : pairs)
        state.WriteFromRemote (control, value);
    // The hook fires only when at least one pair was parsed, but the reply is 200 even when none
    // was.
    if (! pairs.empty() && hooks.stateChanged)
        hooks.stateChanged();
    return HttpReply (200, KnobAcceptedBody());
}

std::string HttpEndpoints::BalanceWriteReply (const std::string& value)
{
    // A value that does not read leaves the balance as it was, yet the client still gets the same
    // accepted reply. The double is narrowed to float for storage.
    if (const auto balance = ParseNumber (value))
        state.SetBalance (static_cast<float> (*balance));
    return HttpReply (200, KnobAcceptedBody());
}
} // namespace emulator
