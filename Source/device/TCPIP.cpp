/*
 * Fetches pages from the device over HTTP. GetSite takes the address and time limits together,
 * checks the address, connects to the HTTP port, sends the request through SendAll, and reads
 * either one receive (ReceiveOnce) or everything until the peer closes (GetLine). Each wait is cut
 * into slices so GlobalData's pleaseExit ends it early. The address, the limits and the last reply
 * share one mutex. Failures return a code and write a log line.
 */
#include "device/TCPIP.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>

#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
#include "core/SafeAndLoad.h"
#include "core/WriteLog.h"
#include "device/DeviceProtocol.h"
#include "platform/SocketConnection.h"

namespace
{
using Clock = std::chrono::steady_clock;

// A wait for the device is cut into slices this long, so a raised quit flag ends it
// soon instead of holding up the shutdown for a whole time limit.
constexpr int quitPollMs = 100;
// What receiveUntil returns when the quit test holds before a slice starts.
constexpr int quitRaised = -3;

Clock::time_point after (int milliseconds) { return Clock::now() + std::chrono::milliseconds (milliseconds); }

// Never negative: a deadline 30 ms ahead gives 30, and a deadline already passed gives 0, which
// receiveUntil treats as a timeout.
int millisecondsUntil (Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
    return left > 0 ? static_cast<int> (left) : 0;
}

// One receive up to the deadline: a byte count, peerClosed, failed, timedOut or quitRaised.
template <typename QuitTest>
int receiveUntil (SocketConnection& socket, char* buffer, int capacity, Clock::time_point deadline,
                  QuitTest quitRequested)
{
    // Each pass checks quit, then receives for at most 100 ms. With about 250 ms left, the slices
    // run roughly 100, 100 and 50 ms, and then left is 0 and the loop returns timedOut.
    for (;;)
    {
        if (quitRequested())
            return quitRaised;

        const auto left = millisecondsUntil (deadline);
        if (left == 0)
            return SocketConnection::timedOut;

        const auto received = socket.Receive (buffer, capacity, std::min (left, quitPollMs));
        // Bytes, peerClosed or failed end the loop at once; only a slice that timed out with time
        // still left loops again.
        if (received != SocketConnection::timedOut)
            return received;
    }
}
} // namespace

TCPIP::TCPIP (GlobalData* data, SafeAndLoad* files, const GlobalSettings* settings)
    : safeAndLoad (files), globalData (data), globalSettings (settings)
{
}

int TCPIP::GetSite (const std::string& page, bool singleReceive, std::string* reply)
{
    if (page.empty())
    {
        Log (202, "Es wurde keine aufzurufende Seite angegeben", __LINE__);
        return emptyPage;
    }

    // The address and limits are copied in one locked step, so a SetIp or SetTimeLimits running at
    // the same time cannot mix old and new values within one request.
    const auto [address, limits] = Snapshot();

    // Checked before anything is sent: a lenient parse would connect to another host,
    // and a line end in the address would end up in the Host header.
    const auto target = DeviceProtocol::ParseIpv4 (address);
    if (! target)
    {
        Log (205, "Fehler beim Verbinden auf den Socket", __LINE__);
        return connectFailed;
    }

    const auto request = DeviceProtocol::RequestText (page, address);

    if (! SocketConnection::StartUp())
    {
        Log (203, "Fehler beim Zugriff auf die WinSockLibary", __LINE__);
        return socketsUnavailable;
    }

    SocketConnection socket;
    const auto connection =
        socket.Connect (*target, DeviceProtocol::httpPort, limits.connectMs, [this] { return QuitRequested(); });

    // Only these two connect results are reported as noSocket. Refused, timed out, stopped and the
    // others all fall through to connectFailed.
    if (connection == SocketConnection::ConnectResult::noSocket ||
        connection == SocketConnection::ConnectResult::modeFailed)
    {
        Log (204, "Fehler beim Socket zugriff", __LINE__);
        return noSocket;
    }

    if (connection != SocketConnection::ConnectResult::connected)
    {
        Log (205, "Fehler beim Verbinden auf den Socket", __LINE__);
        return connectFailed;
    }

    if (SendAll (socket, request.data(), static_cast<int> (request.size())) < 0)
    {
        Log (206, "Fehler beim Senden der Abfrage, f\303\274r Details bitte in SendAll Log schauen", __LINE__);
        return sendFailed;
    }

    std::string received;
    // In single mode one receive must bring at least one byte. Otherwise GetLine reads until the
    // peer closes, and only a non-negative result counts as success.
    const auto ok = singleReceive ? ReceiveOnce (socket, received, limits) > 0 : GetLine (socket, received) >= 0;
    socket.Close();

    if (! ok)
    {
        Log (207, "Fehler in der GetLine Abfrage, f\303\274r Details siehe bitte im GetLine Log", __LINE__);
        return receiveFailed;
    }

    {
        // lastReply changes only on success, so a failed fetch leaves the previous reply for
        // GetLastReply.
        const std::lock_guard<std::mutex> guard (lock);
        lastReply = received;
    }

    // reply is optional; the text is moved out only after it has been copied into lastReply.
    if (reply != nullptr)
        *reply = std::move (received);

    return success;
}

int TCPIP::ReceiveOnce (SocketConnection& socket, std::string& reply, const TimeLimits& limits)
{
    // On the heap: workers run with small stacks. Left uninitialised: a reply fills a few
    // KiB of it, and clearing all of it would make every page resident in the calling
    // thread's malloc arena, which keeps it after the free; with a worker thread of its
    // own per instance that cost well over a megabyte per instance.
    const std::unique_ptr<char[]> buffer (new char[static_cast<std::size_t> (maxReplyBytes) + 1]);

    // A single receive bounded by receiveMs. The reply is assigned only when bytes arrived; on
    // zero or an error code it is left untouched and that code is returned.
    const auto received = receiveUntil (socket, buffer.get(), maxReplyBytes, after (limits.receiveMs),
                                        [this] { return QuitRequested(); });
    if (received > 0)
        reply.assign (buffer.get(), static_cast<std::size_t> (received));

    return received;
}

int TCPIP::SendAll (SocketConnection& socket, const char* text, int length)
{
    // A null or empty text is rejected before the length is looked at, even when length is
    // positive.
    if (text == nullptr || text[0] == '\0')
    {
        Log (240, "Send String ist leer", __LINE__);
        return emptyText;
    }

    if (length < 0)
    {
        Log (241, "Keine groe\303\237en Angabe vom Send String", __LINE__);
        return negativeLength;
    }

    // One deadline covers the whole send: each Send gets only the time still left, so partial
    // sends cannot stretch the total past sendMs.
    const auto deadline = after (CurrentLimits().sendMs);

    // Handles partial sends. For a length of 1000, a first Send of 600 moves offset to 600, and
    // the next call sends the remaining 400.
    for (int offset = 0; offset < length;)
    {
        const auto count = socket.Send (text + offset, length - offset, millisecondsUntil (deadline),
                                        [this] { return QuitRequested(); });

        if (count <= 0)
        {
            Log (242,
                 count == SocketConnection::timedOut ? "Zeit\303\274berschreitung beim Senden des Send Strings"
                                                     : "Fehler beim Senden des Send Strings",
                 __LINE__);
            return sendError;
        }

        offset += count;
    }

    return sent;
}

int TCPIP::GetLine (SocketConnection& socket, std::string& reply)
{
    // Read once, so the whole download uses one set of limits even if SetTimeLimits runs
    // meanwhile.
    const auto limits = CurrentLimits();
    const auto replyDeadline = after (limits.wholeReplyMs);
    std::array<char, 4096> chunk {};

    for (;;)
    {
        // Each receive gets receiveMs but never runs past the whole-reply deadline. With
        // wholeReplyMs 5000 and receiveMs 2000, a receive starting 4000 ms in ends at 5000 ms, not
        // 6000.
        const auto deadline = std::min (replyDeadline, after (limits.receiveMs));
        const auto received = receiveUntil (socket, chunk.data(), static_cast<int> (chunk.size()), deadline,
                                            [this] { return QuitRequested(); });

        // The peer closing is the normal end of a reply; reply then holds every chunk appended so
        // far.
        if (received == SocketConnection::peerClosed)
            return closedByPeer;

        // A timeout, failure or quit, or a chunk that would push the reply past maxReplyBytes,
        // ends the read as an error, and that chunk is not appended.
        if (received < 0 ||
            reply.size() + static_cast<std::size_t> (received) > static_cast<std::size_t> (maxReplyBytes))
            break;

        reply.append (chunk.data(), static_cast<std::size_t> (received));
    }

    Log (230, "Fehler beim Downloaden des Images", __LINE__);
    // A read that fails during shutdown gets its own code.
    return QuitRequested() ? receiveErrorWhileQuitting : receiveError;
}

// Writes the address in order: the saved files, then instance 1's address in GlobalData, then the
// address used for requests. A quit between steps leaves the earlier steps done and skips the
// rest.
void TCPIP::SetIp (const std::string& address)
{
    if (QuitRequested())
        return;
    if (safeAndLoad != nullptr)
        safeAndLoad->SafeFiles ("IP", address);

    if (QuitRequested())
        return;
    if (globalData != nullptr)
        globalData->SetInstanceIp (1, address);

    if (QuitRequested())
        return;
    const std::lock_guard<std::mutex> guard (lock);
    ip = address;
}

std::pair<std::string, TCPIP::TimeLimits> TCPIP::Snapshot() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return { ip, timeLimits };
}

// Returns 1 when a connection succeeds within reachabilityMs and -1 on a mode failure. It returns
// 0 for an unparsable address, for StartUp failing and for every other connect result.
int TCPIP::TestConnection()
{
    const auto [address, limits] = Snapshot();

    const auto target = DeviceProtocol::ParseIpv4 (address);
    if (! target || ! SocketConnection::StartUp())
        return 0;

    SocketConnection socket;
    switch (
        socket.Connect (*target, DeviceProtocol::httpPort, limits.reachabilityMs, [this] { return QuitRequested(); }))
    {
        case SocketConnection::ConnectResult::connected:
            return 1;
        case SocketConnection::ConnectResult::modeFailed:
            return -1;
        case SocketConnection::ConnectResult::refused:
        case SocketConnection::ConnectResult::timedOut:
        case SocketConnection::ConnectResult::failed:
        case SocketConnection::ConnectResult::noSocket:
        case SocketConnection::ConnectResult::stopped:
            break;
    }
    return 0;
}

std::string TCPIP::GetIp() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return ip;
}

std::string TCPIP::GetLastReply() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return lastReply;
}

void TCPIP::SetTimeLimits (const TimeLimits& limits)
{
    const std::lock_guard<std::mutex> guard (lock);
    timeLimits = limits;
}

TCPIP::TimeLimits TCPIP::CurrentLimits() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return timeLimits;
}

// Without GlobalData the quit test is always false.
bool TCPIP::QuitRequested() const { return globalData != nullptr && globalData->pleaseExit.load(); }

void TCPIP::Log (int code, const char* utf8Text, int line) const
{
    // The German texts are kept in UTF-8, like every other line of the product's log.
    const auto module =
        globalSettings != nullptr ? globalSettings->GetProductName() : GlobalSettings().GetProductName();
    WriteLog (code, juce::String (juce::CharPointer_UTF8 (utf8Text)), __FILE__, line, module);
}
