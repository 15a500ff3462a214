/*
 * One mailbox for all plug-in instances of the process, with all state guarded by a single mutex.
 * Register and Unregister keep the set of live numbers and the master's number, and reset
 * everything when the last instance leaves. Each slot holds at most one message (code and sender).
 * A message is posted only into an empty slot, and the receiver reads it with Peek, then frees it
 * with ClearIf or SetRequestAside, which free it only if it is still the message that was read.
 * Alongside the slots are per-slot offer lists, hand-over addresses and instance addresses, one
 * shared device list, and the requests set aside for a later answer. masterSlot is the master's
 * inbox.
 */
#include "device/InstanceMailbox.h"

#include <algorithm>

namespace
{
// No range check here. Callers check HasSlot first, or pass masterSlot directly.
size_t index (int slot) noexcept { return static_cast<size_t> (slot); }

// Registration requests are told from other requests by their code alone.
bool isRegistration (const InstanceMailbox::Message& message) noexcept
{
    return message.code == InstanceMailbox::registerCode;
}
} // namespace

InstanceMailbox& InstanceMailbox::Get()
{
    // A function-local static, so the whole process shares one mailbox, built on first use.
    static InstanceMailbox mailbox;
    return mailbox;
}

InstanceMailbox::Registration InstanceMailbox::Register()
{
    const std::lock_guard<std::mutex> guard (lock);

    // Nobody alive: whatever an earlier generation left is stale.
    if (liveNumbers.empty())
    {
        clearAll();
        masterNumber = 0;
    }

    // Slot 1 is the master's inbox for as long as anybody lives, whether or not its
    // first holder is still here.
    int number = liveNumbers.empty() ? masterSlot : masterSlot + 1;
    while (liveNumbers.count (number) != 0)
        ++number;

    liveNumbers.insert (number);
    sharedInstanceCount = static_cast<int> (liveNumbers.size());
    // masterNumber is 0 only when nobody lives, so the first instance to register becomes master.
    if (masterNumber == 0)
        masterNumber = number;

    // Returns the new number, the live count, the highest live number, and whether this instance
    // is master.
    return { number, sharedInstanceCount, *liveNumbers.rbegin(), number == masterNumber };
}

int InstanceMailbox::Unregister (int number)
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto before = static_cast<int> (liveNumbers.size());

    // An unknown or already removed number changes nothing. Like every other call, it returns the
    // count from before.
    if (liveNumbers.erase (number) == 0)
        return before;

    sharedInstanceCount = static_cast<int> (liveNumbers.size());

    // The last instance to leave resets every slot, list and waiting request.
    if (liveNumbers.empty())
    {
        clearAll();
        masterNumber = 0;
        return before;
    }

    // Clears the leaving instance's own message, offer, hand-over address and address in use.
    if (HasSlot (number))
        clearSlot (number);

    // Nobody would read the answer to a request of an instance that is gone, and the next
    // holder of the number must not receive it. A master's own messages are answers in
    // the slaves' slots: they stay, and the next master serves what the slaves post next.
    removeFromInbox (number);
    removeWaiting (number);

    // Mastership passes only when the leaving instance was master, and at least one instance is
    // still live at this point.
    if (number == masterNumber)
        handOverMastership();

    return before;
}

void InstanceMailbox::handOverMastership()
{
    // The lowest live number becomes master. liveNumbers is ordered, so begin() is the lowest.
    masterNumber = *liveNumbers.begin();

    // What the new master asked for as a slave, and what it was sent as one, has nobody
    // to answer it now: a master finds its device itself.
    removeFromInbox (masterNumber);
    removeWaiting (masterNumber);
    if (HasSlot (masterNumber))
    {
        // The new master's own slot may still hold a message or offer meant for it as a slave.
        // Both are cleared, along with its hand-over address.
        sharedMessageCodes[index (masterNumber)] = sharedSenders[index (masterNumber)] = 0;
        sharedOfferIps[index (masterNumber)].clear();
        sharedHandOverIp[index (masterNumber)].clear();
    }
}

int InstanceMailbox::GetMasterNumber() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return masterNumber;
}

int InstanceMailbox::GetHighestNumber() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return liveNumbers.empty() ? 0 : *liveNumbers.rbegin();
}

int InstanceMailbox::GetLiveCount() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return static_cast<int> (liveNumbers.size());
}

bool InstanceMailbox::tryPostLocked (int code, int sender, int receiver)
{
    // Code 0 marks an empty slot, so it cannot be posted. An occupied slot refuses the post
    // instead of overwriting it.
    if (! HasSlot (receiver) || code == 0 || sharedMessageCodes[index (receiver)] != 0)
        return false;

    // A slave's worker that outlived its instance's slave days would ask itself.
    if (receiver == masterSlot && sender == masterNumber)
        return false;

    sharedMessageCodes[index (receiver)] = code;
    sharedSenders[index (receiver)] = sender;
    return true;
}

bool InstanceMailbox::TryPost (int code, int sender, int receiver)
{
    const std::lock_guard<std::mutex> guard (lock);
    return tryPostLocked (code, sender, receiver);
}

bool InstanceMailbox::TryPostOffer (int code, int sender, int receiver, const std::vector<std::string>& addresses)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (! tryPostLocked (code, sender, receiver))
        return false;

    // The offer list is stored in the receiver's slot, and only when the post itself succeeded.
    sharedOfferIps[index (receiver)] = addresses;
    return true;
}

bool InstanceMailbox::TryPostHandOver (int code, int sender, int receiver, const std::string& address)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (! HasSlot (sender) || ! tryPostLocked (code, sender, receiver))
        return false;

    // The hand-over address is kept under the sender's slot, not the receiver's, and is read back
    // by TakeHandOver with the sender's number. A later hand-over from the same sender replaces
    // it.
    sharedHandOverIp[index (sender)] = address;
    return true;
}

std::optional<InstanceMailbox::Message> InstanceMailbox::Peek (int slot) const
{
    const std::lock_guard<std::mutex> guard (lock);
    if (! HasSlot (slot) || sharedMessageCodes[index (slot)] == 0)
        return std::nullopt;

    // A copy of the code and sender. The slot stays occupied until it is cleared.
    return Message { sharedMessageCodes[index (slot)], sharedSenders[index (slot)] };
}

bool InstanceMailbox::IsEmpty (int slot) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return ! HasSlot (slot) || sharedMessageCodes[index (slot)] == 0;
}

void InstanceMailbox::Clear (int slot)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (HasSlot (slot))
        sharedMessageCodes[index (slot)] = sharedSenders[index (slot)] = 0;
}

bool InstanceMailbox::ClearIf (int slot, const Message& handled)
{
    const std::lock_guard<std::mutex> guard (lock);
    // Clears only when code and sender still match what was handled, so a message posted after a
    // Clear by someone else is not wiped.
    if (! HasSlot (slot) || sharedMessageCodes[index (slot)] != handled.code ||
        sharedSenders[index (slot)] != handled.sender)
        return false;

    sharedMessageCodes[index (slot)] = sharedSenders[index (slot)] = 0;
    return true;
}

std::vector<std::string> InstanceMailbox::GetOffer (int slot) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return HasSlot (slot) ? sharedOfferIps[index (slot)] : std::vector<std::string>();
}

void InstanceMailbox::ClearOffer (int slot)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (HasSlot (slot))
        sharedOfferIps[index (slot)].clear();
}

std::string InstanceMailbox::TakeHandOver (int sender)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (! HasSlot (sender))
        return {};

    std::string address;
    // The swap empties the stored address, so each hand-over is taken at most once.
    address.swap (sharedHandOverIp[index (sender)]);
    return address;
}

void InstanceMailbox::SetDeviceList (const std::vector<std::string>& addresses)
{
    const std::lock_guard<std::mutex> guard (lock);
    // Keeps at most lastSlot addresses, the first ones, in their order.
    sharedDeviceIps.assign (addresses.begin(), addresses.begin() + static_cast<std::ptrdiff_t> (
                                                                       std::min (addresses.size(), index (lastSlot))));
}

std::vector<std::string> InstanceMailbox::GetDeviceList() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return sharedDeviceIps;
}

void InstanceMailbox::SetInstanceAddress (int number, const std::string& address)
{
    const std::lock_guard<std::mutex> guard (lock);
    // A tick that ran on while its instance went must not bring the address back.
    if (HasSlot (number) && liveNumbers.count (number) != 0)
        instanceAddresses[index (number)] = address;
}

std::vector<std::string> InstanceMailbox::GetAddressesInUse() const
{
    const std::lock_guard<std::mutex> guard (lock);
    std::vector<std::string> addresses;
    // An empty string means the slot has no address. The result lists addresses in slot order.
    for (const auto& address : instanceAddresses)
        if (! address.empty())
            addresses.push_back (address);
    return addresses;
}

bool InstanceMailbox::SetRequestAside (int slot, const Message& handled)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (! HasSlot (slot) || sharedMessageCodes[index (slot)] != handled.code ||
        sharedSenders[index (slot)] != handled.sender)
        return false;

    // Freeing the slot lets the next request be posted while this one waits in waitingRequests.
    sharedMessageCodes[index (slot)] = sharedSenders[index (slot)] = 0;

    // One answer serves every request of a poster: it always holds the latest scan.
    const auto sameKind = [&handled] (const Message& waiting)
    { return waiting.sender == handled.sender && isRegistration (waiting) == isRegistration (handled); };

    // At most one waiting request per sender and kind. A duplicate is not added, yet the call
    // still returns true because the slot was freed.
    if (std::none_of (waitingRequests.begin(), waitingRequests.end(), sameKind))
        waitingRequests.push_back (handled);
    return true;
}

std::vector<InstanceMailbox::Message> InstanceMailbox::GetWaitingRequests() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return waitingRequests;
}

void InstanceMailbox::RemoveWaitingRequest (const Message& request)
{
    const std::lock_guard<std::mutex> guard (lock);
    // Removal matches exact code and sender, whereas SetRequestAside deduplicates by kind.
    waitingRequests.erase (std::remove_if (waitingRequests.begin(), waitingRequests.end(),
                                           [&request] (const Message& waiting) {
                                               return waiting.code == request.code && waiting.sender == request.sender;
                                           }),
                           waitingRequests.end());
}

// Resets the numbering as well as the slots. Unlike Unregister, it needs no live instance to be
// gone.
void InstanceMailbox::ResetForTests()
{
    const std::lock_guard<std::mutex> guard (lock);
    clearAll();
    liveNumbers.clear();
    sharedInstanceCount = 0;
    masterNumber = 0;
}

void InstanceMailbox::clearAll()
{
    // Leaves liveNumbers and masterNumber alone. Each caller resets those itself.
    sharedMessageCodes.fill (0);
    sharedSenders.fill (0);
    sharedDeviceIps.clear();
    for (auto& offer : sharedOfferIps)
        offer.clear();
    for (auto& address : sharedHandOverIp)
        address.clear();
    for (auto& address : instanceAddresses)
        address.clear();
    waitingRequests.clear();
}

void InstanceMailbox::clearSlot (int slot)
{
    sharedMessageCodes[index (slot)] = 0;
    sharedSenders[index (slot)] = 0;
    sharedOfferIps[index (slot)].clear();
    sharedHandOverIp[index (slot)].clear();
    instanceAddresses[index (slot)].clear();
}

void InstanceMailbox::removeFromInbox (int sender)
{
    // Only the master inbox is searched for the sender's message. Messages that sender put into
    // other slots stay.
    if (sharedMessageCodes[index (masterSlot)] != 0 && sharedSenders[index (masterSlot)] == sender)
        sharedMessageCodes[index (masterSlot)] = sharedSenders[index (masterSlot)] = 0;
}

void InstanceMailbox::removeWaiting (int sender)
{
    // Drops every set-aside request of the sender, of every kind.
    waitingRequests.erase (std::remove_if (waitingRequests.begin(), waitingRequests.end(),
                                           [sender] (const Message& waiting) { return waiting.sender == sender; }),
                           waitingRequests.end());
}
