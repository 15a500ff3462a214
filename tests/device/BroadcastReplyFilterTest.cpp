/*
 * Tests which discovery replies Broadcast accepts, with a ScriptedResponder answering instead of a
 * device. The responder binds the greeting port on every local address, waits on its own thread
 * for one datagram of exactly the greeting length, and answers it by sending each scripted reply
 * to the greeter from a new socket bound to that reply's loopback address. The test thus chooses
 * the sender address of every reply. A broadcast over a set adapter must keep only senders inside
 * that adapter's network whose serial is valid UTF-8; a pass aimed at an address has no such
 * limit.
 */
#include "BroadcastTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>

#include <set>

namespace broadcast_test
{
namespace
{
// Answers the first greeting with each scripted reply, each from its own loopback
// address: replies the emulated device would never send.
class ScriptedResponder
{
public:
    // from is the local address the reply's socket binds to, and so the sender address the
    // receiver sees; bytes are sent unchanged.
    struct Reply
    {
        std::string from;
        std::string bytes;
    };

    // The thread starts only after the listener is bound, so when IsListening is false there is no
    // thread and never an answer.
    explicit ScriptedResponder (std::vector<Reply> repliesToSend) : replies (std::move (repliesToSend))
    {
        listener = Open ("0.0.0.0", Broadcast::greetingPort);
        if (listener >= 0)
            thread = std::thread ([this] { Serve(); });
    }

    // The flag is raised before the join; Serve checks it after each poll of at most 50 ms. The
    // listener is closed only after the thread, which reads it, has ended.
    ~ScriptedResponder()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
        if (listener >= 0)
            ::close (listener);
    }

    bool IsListening() const { return listener >= 0; }
    bool Answered() const { return answered.load(); }

private:
    // Returns a socket bound to the address and port, or -1 with the handle closed when socket or
    // bind fails; port 0 lets the system choose.
    static int Open (const std::string& address, int port)
    {
        const int handle = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local {};
        local.sin_family = AF_INET;
        local.sin_port = htons (static_cast<std::uint16_t> (port));
        ::inet_pton (AF_INET, address.c_str(), &local.sin_addr);
        if (handle >= 0 && ::bind (handle, reinterpret_cast<const sockaddr*> (&local), sizeof (local)) == 0)
            return handle;
        if (handle >= 0)
            ::close (handle);
        return -1;
    }

    void Serve()
    {
        while (! stop && ! answered)
        {
            pollfd entry { listener, POLLIN, 0 };
            // The 50 ms bound keeps the stop flag checked; a timeout or poll error just loops
            // again.
            if (::poll (&entry, 1, 50) <= 0)
                continue;

            char buffer[64];
            sockaddr_in greeter {};
            socklen_t length = sizeof (greeter);
            const auto size =
                ::recvfrom (listener, buffer, sizeof (buffer), 0, reinterpret_cast<sockaddr*> (&greeter), &length);
            // Only a datagram of exactly the greeting length counts as a greeting; anything else
            // is read and dropped.
            if (size != static_cast<ssize_t> (Broadcast::greetingLength))
                continue;

            for (const auto& reply : replies)
            {
                // A socket per reply gives each its own sender address; a reply whose address
                // cannot be bound is skipped.
                const int sender = Open (reply.from, 0);
                if (sender < 0)
                    continue;
                ::sendto (sender, reply.bytes.data(), reply.bytes.size(), 0,
                          reinterpret_cast<const sockaddr*> (&greeter), sizeof (greeter));
                ::close (sender);
            }
            // Set after the first greeting, ending the loop: there is only one round of replies.
            answered = true;
        }
    }

    const std::vector<Reply> replies;
    int listener = -1;
    // Atomic because the test thread writes stop and reads answered while Serve runs.
    std::atomic<bool> stop { false };
    std::atomic<bool> answered { false };
    std::thread thread;
};

using BroadcastReplyFilter = BroadcastSocketTest;

TEST_F (BroadcastReplyFilter, RepliesFromOutsideTheAdapterNetworkOrNotUtf8AreIgnored)
{
    // The adapter's network is 127.0.0.0/24; its greeting goes to 127.0.0.255.
    // Octal escapes: they end after three digits, so digits may follow them.
    const std::vector<ScriptedResponder::Reply> script = {
        { "127.0.0.2", std::string ("SNR:\"QM00000002\" QUELLM") },
        { "127.0.1.3", std::string ("SNR:\"QM00000003\" QUELLM") },      // from another network
        { "127.0.0.4", std::string ("SNR:\"QM\37700004\" QUELLM") },     // a byte that starts no character
        { "127.0.0.7", std::string ("SNR:\"QM\303\25100007\" QUELLM") }, // a two-byte character
    };
    ScriptedResponder responder (script);
    ASSERT_TRUE (responder.IsListening());
    UseAdapters ({ { ip (127, 0, 0, 1), ip (255, 255, 255, 0), true, "lo" } });

    Broadcast::Results found;
    broadcast.BroadcastToAllInterfaces (found);

    // The responder answered, so replies missing from the results were filtered, not lost.
    ASSERT_TRUE (responder.Answered());
    std::set<std::string> accepted;
    // Results are filled from index 1 through count; a set makes the order of arrival irrelevant.
    for (int i = 1; i <= found.count; ++i)
        accepted.insert (found.ips[static_cast<std::size_t> (i)] + " " +
                         found.serials[static_cast<std::size_t> (i)].toStdString());
    EXPECT_EQ (accepted, (std::set<std::string> { "127.0.0.2 QM00000002", "127.0.0.7 QM\303\25100007" }));
}

// A pass aimed at an address has no adapter, so no network to hold the sender to.
TEST_F (BroadcastReplyFilter, PassWithoutAnAdapterTakesAnySender)
{
    ScriptedResponder responder (
        std::vector<ScriptedResponder::Reply> { { "127.0.1.3", "SNR:\"QM00000003\" QUELLM" } });
    ASSERT_TRUE (responder.IsListening());

    EXPECT_EQ (broadcast.BroadcastOnInterface (ip (127, 0, 0, 255)), Broadcast::passFound);
    EXPECT_EQ (broadcast.GetLastFoundIp(), "127.0.1.3");
}
} // namespace
} // namespace broadcast_test
