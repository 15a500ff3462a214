/*
 * Runs one background thread that sends the device's state as UDP datagrams to the destination
 * that SetDestination last accepted. Notify and SetDestination set the changed flag under the
 * mutex and wake the thread. Run sends after each change and, with a positive interval, also
 * whenever the interval has passed. Start creates the thread, and Stop, which the destructor also
 * runs, joins it before closing the sockets. The shared fault value decides, for each message,
 * whether to stay silent, pad the text, or use a second sender address.
 */
#include "StateSender.h"

#include "DeviceTexts.h"
#include "Sockets.h"

#include <algorithm>

namespace emulator
{
namespace
{
// Upper bound of one wait, so the thread sees a stop without a notification too.
constexpr auto longestWait = std::chrono::milliseconds (100);
} // namespace

StateSender::StateSender (Settings settings, const DeviceState& state, const std::atomic<StateFault>& fault)
    : settings (std::move (settings)), state (state), fault (fault)
{
}

StateSender::~StateSender() { Stop(); }

bool StateSender::Start (std::string& error)
{
    // Port 0 lets the system choose the source port.
    ownSocket = OpenUdpSocket (settings.ownAddress, 0, false, error);
    if (! ownSocket.IsValid())
        return false;
    // Cleared here so that a sender stopped earlier can start again.
    stopRequested = false;
    thread = std::thread ([this] { Run(); });
    return true;
}

void StateSender::Stop()
{
    {
        // Setting the flag under the lock keeps the thread from missing the notification between
        // its predicate check and its wait.
        std::lock_guard<std::mutex> guard (lock);
        stopRequested = true;
    }
    wake.notify_all();
    // The thread is joined before the sockets are reset, so SendOne never uses a socket while it
    // is being closed.
    if (thread.joinable())
        thread.join();
    ownSocket.Reset();
    wrongSenderSocket.Reset();
    // Clearing this lets a later run try the wrong-sender address again.
    wrongSenderTried = false;
}

void StateSender::SetDestination (in_addr newDestination)
{
    // A rejected address keeps the old destination and wakes nothing.
    if (! settings.networks.MaySendTo (newDestination))
        return;
    {
        std::lock_guard<std::mutex> guard (lock);
        destination = newDestination;
        changed = true;
    }
    wake.notify_all();
}

void StateSender::Notify()
{
    {
        std::lock_guard<std::mutex> guard (lock);
        changed = true;
    }
    wake.notify_all();
}

void StateSender::Run()
{
    const bool periodic = settings.interval.count() > 0;
    auto nextPeriodic = std::chrono::steady_clock::now() + settings.interval;
    while (! stopRequested)
    {
        bool sendNow = false;
        {
            std::unique_lock<std::mutex> guard (lock);
            const auto now = std::chrono::steady_clock::now();
            // The wait ends at the next periodic send or after longestWait, whichever comes first;
            // with interval 0 each round waits the full 100 ms just to check stopRequested again.
            const auto until = periodic ? std::min (nextPeriodic, now + longestWait) : now + longestWait;
            wake.wait_until (guard, until, [this] { return changed || stopRequested.load(); });
            sendNow = changed;
            // Reading and clearing changed under the lock folds several notifications that came in
            // during one send into a single send.
            changed = false;
        }
        if (stopRequested)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (periodic && now >= nextPeriodic)
        {
            sendNow = true;
            // The next time counts from now and not from the missed slot, so a late round shifts
            // the schedule instead of sending a burst.
            nextPeriodic = now + settings.interval;
        }
        if (sendNow)
            SendOne();
    }
}

int StateSender::SenderSocket (StateFault currentFault)
{
    if (currentFault != StateFault::wrongSender)
        return ownSocket.Get();
    // The second socket is tried only once, at first need; a parse failure or an address that may
    // not be bound is not tried again, and SendOne sends only when the value it gets is not
    // negative.
    if (! wrongSenderTried)
    {
        wrongSenderTried = true;
        const auto address = ParseIpv4 (settings.wrongSenderAddress);
        std::string error;
        if (address && settings.networks.MayBind (*address))
            wrongSenderSocket = OpenUdpSocket (*address, 0, false, error);
    }
    return wrongSenderSocket.Get();
}

void StateSender::SendOne()
{
    std::optional<in_addr> target;
    {
        std::lock_guard<std::mutex> guard (lock);
        // The destination is copied under the lock so that the send itself runs without holding
        // it.
        target = destination;
    }
    const auto currentFault = fault.load();
    if (! target || currentFault == StateFault::silence)
        return;

    auto text = StateMessageText (settings.deviceName, state.Snapshot());
    if (currentFault == StateFault::oversized)
        text = PadMessage (text, oversizedLength);
    else if (currentFault == StateFault::largest)
        text = PadMessage (text, largestLength);

    const int socket = SenderSocket (currentFault);
    // Only datagrams that went out whole are counted.
    if (socket >= 0 && SendDatagram (socket, text, *target, settings.port))
        ++messagesSent;
}
} // namespace emulator
