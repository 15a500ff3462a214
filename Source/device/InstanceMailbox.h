#pragma once

#include <array>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The tables that the instances of one module share inside one host process: a slot
// per registration number holding one message code and its poster, the master's
// device list, per slot the addresses offered to that slot's instance and the address
// that instance took, the address each live instance uses now, and the requests for
// addresses that wait for the master. Each module binary has its own copy (its symbols
// are hidden), so the VST3 and VST 2 modules in one process never share it.
//
// One lock guards everything. A post lands only in an empty slot and reports whether
// it did, so two instances posting into one slot never overwrite each other: the
// loser simply tries again later.
//
// What a master must know of the others lives here too, so it outlives the master:
// the next master finds the devices that the live instances use.
//
// Slot 1 is the master's inbox, whoever the master is. When the master goes, the live
// instance with the lowest number becomes master at once and keeps its own number;
// number 1 is handed out again only once nobody lives, so no slave ever owns slot 1.
class InstanceMailbox
{
public:
    static constexpr int slotCount = 100;         // entries 0..98 are used
    static constexpr int lastSlot = 98;           // numbers above run without the mailbox
    static constexpr int lastProtocolNumber = 19; // only instances 1..19 take part
    static constexpr int masterSlot = 1;
    // The code of a registration: among the messages set aside, the one kind that is
    // not a request for addresses.
    static constexpr int registerCode = 1;

    struct Message
    {
        int code = 0;
        int sender = 0;
    };

    struct Registration
    {
        int number = 0;        // 1 when nobody lives, else the lowest free number from 2
        int liveCount = 0;     // live instances of this module, this one included
        int highestNumber = 0; // the highest number a live instance holds, this one included
        bool master = false;
    };

    // The one mailbox of this module.
    static InstanceMailbox& Get();

    static bool HasSlot (int number) noexcept { return number >= 1 && number <= lastSlot; }
    static bool TakesPart (int number) noexcept { return number >= 1 && number <= lastProtocolNumber; }

    // The first instance after none was alive takes number 1, becomes master and
    // empties every table; a later one takes the lowest free number from 2.
    Registration Register();
    // Frees the number and empties its slot; the last instance leaves every table empty.
    // When the master goes, the live instance with the lowest number becomes master, and
    // what it had posted to the master or was sent as a slave is dropped: it answers
    // itself now. Returns the live count before the call.
    int Unregister (int number);
    int GetLiveCount() const;
    // The number of the instance that serves slot 1; 0 while nobody lives.
    int GetMasterNumber() const;
    bool IsMaster (int number) const { return number != 0 && GetMasterNumber() == number; }
    // The highest number a live instance holds; 0 while nobody lives.
    int GetHighestNumber() const;

    // Posts code from sender into receiver's slot, only when that slot is empty. The
    // master never posts into its own inbox.
    bool TryPost (int code, int sender, int receiver);
    // Posts code and, in the same step, the addresses offered to receiver.
    bool TryPostOffer (int code, int sender, int receiver, const std::vector<std::string>& addresses);
    // Posts code into receiver's slot and, in the same step, the address sender took.
    bool TryPostHandOver (int code, int sender, int receiver, const std::string& address);

    // The message waiting in the slot, if any.
    std::optional<Message> Peek (int slot) const;
    bool IsEmpty (int slot) const;
    void Clear (int slot);
    // Empties the slot only while it still holds this message, so a reader never wipes
    // a message that landed after the one it handled.
    bool ClearIf (int slot, const Message& handled);

    std::vector<std::string> GetOffer (int slot) const;
    void ClearOffer (int slot);
    // The address that instance number sender handed over; emptied by the read.
    std::string TakeHandOver (int sender);

    void SetDeviceList (const std::vector<std::string>& addresses);
    std::vector<std::string> GetDeviceList() const;

    // The address the live instance number uses now, empty for none. Ignored for a
    // number no live instance holds; emptied when the instance goes.
    void SetInstanceAddress (int number, const std::string& address);
    // Every address some live instance uses, by number, without the empty ones.
    std::vector<std::string> GetAddressesInUse() const;

    // Takes a registration or a request for addresses that the master cannot answer yet
    // out of the slot, only while the slot still holds it, and queues it unless one of
    // its kind from the same poster waits already (requests 3 and 4 are one kind). A
    // message held in the slot would keep every other instance's messages out.
    bool SetRequestAside (int slot, const Message& handled);
    // The waiting registrations and requests, in the order they arrived.
    std::vector<Message> GetWaitingRequests() const;
    void RemoveWaitingRequest (const Message& request);

    // Empties every table and forgets every number (tests only).
    void ResetForTests();

private:
    InstanceMailbox() = default;
    void clearAll();
    void clearSlot (int slot);
    void removeWaiting (int sender);
    void removeFromInbox (int sender);
    void handOverMastership();
    bool tryPostLocked (int code, int sender, int receiver);

    mutable std::mutex lock;
    std::array<int, slotCount> sharedMessageCodes {};
    std::array<int, slotCount> sharedSenders {};
    int sharedInstanceCount = 0;
    std::set<int> liveNumbers;
    int masterNumber = 0;
    std::vector<std::string> sharedDeviceIps;
    std::array<std::vector<std::string>, slotCount> sharedOfferIps;
    std::array<std::string, slotCount> sharedHandOverIp;
    std::array<std::string, slotCount> instanceAddresses;
    std::vector<Message> waitingRequests;
};
