#pragma once

#include <mutex>
#include <string>
#include <utility>

class GlobalData;
class GlobalSettings;
class SafeAndLoad;
class SocketConnection;

// The HTTP client of one instance: every request to the device goes through it, one
// TCP connection to port 80 per request. The message thread and several workers use
// one object at the same time: each request works on its own copy of the address and
// hands its reply to its own caller.
class TCPIP
{
public:
    // GetSite
    static constexpr int success = 1;
    static constexpr int emptyPage = -3;
    static constexpr int socketsUnavailable = -4;
    static constexpr int noSocket = -5;
    static constexpr int connectFailed = -6;
    static constexpr int sendFailed = -7;
    static constexpr int receiveFailed = -8;

    // SendAll
    static constexpr int sent = 1;
    static constexpr int emptyText = -1;
    static constexpr int negativeLength = -2;
    static constexpr int sendError = -3;

    // GetLine
    static constexpr int closedByPeer = 0;
    static constexpr int receiveError = -10;
    static constexpr int receiveErrorWhileQuitting = -99;

    // What one receive call takes in single-receive mode, and the most a
    // close-delimited reply may grow to.
    static constexpr int maxReplyBytes = 524287;

    // Nothing waits for a device longer than these; tests shorten them.
    struct TimeLimits
    {
        int connectMs = 3000;
        int sendMs = 3000;
        int receiveMs = 3000;      // silence before a receive gives up
        int wholeReplyMs = 8000;   // the whole close-delimited reply
        int reachabilityMs = 5000; // TestConnection
    };

    TCPIP (GlobalData* globalData, SafeAndLoad* safeAndLoad, const GlobalSettings* globalSettings);

    // Sends one GET for page (path and query, such as "/dinfo") to the current address.
    // singleReceive: the reply is what one receive delivers; otherwise everything up to
    // the device's close. On success the reply goes to *reply (when given) and becomes
    // the last reply; a failure leaves both as they were.
    int GetSite (const std::string& page, bool singleReceive, std::string* reply = nullptr);

    // Sends length bytes of text: sent, emptyText, negativeLength or sendError.
    int SendAll (SocketConnection& socket, const char* text, int length);

    // Appends what the connection brings until the peer closes it: closedByPeer, or
    // receiveError (also on a time-out or a reply over maxReplyBytes), or
    // receiveErrorWhileQuitting once the quit flag is raised.
    int GetLine (SocketConnection& socket, std::string& reply);

    // Saves the address as "IP", makes it instance address 1 and the address of the
    // next requests; each step is skipped once the quit flag is raised.
    void SetIp (const std::string& address);

    // 1 when a TCP connection to port 80 opens within the reachability limit, 0 when
    // not (refused, silent, or an address that is not strict dotted IPv4), -1 when the
    // socket could not be set up for the test.
    int TestConnection();

    std::string GetIp() const;

    // The reply of the last successful request of any caller; kept for callers that
    // do not take their own reply.
    std::string GetLastReply() const;

    void SetTimeLimits (const TimeLimits& limits);

private:
    TimeLimits CurrentLimits() const;
    // The address and limits of one request, taken together under the lock.
    std::pair<std::string, TimeLimits> Snapshot() const;
    bool QuitRequested() const;
    void Log (int code, const char* utf8Text, int line) const;
    int ReceiveOnce (SocketConnection& socket, std::string& reply, const TimeLimits& limits);

    SafeAndLoad* safeAndLoad;
    GlobalData* globalData;
    const GlobalSettings* globalSettings;

    mutable std::mutex lock;
    std::string ip;
    std::string lastReply;
    TimeLimits timeLimits;
};
