/*
 * Tests how found device addresses become a scan result and how GlobalData publishes it.
 * FreeAddresses and MakeScanResult are checked as pure functions over the found and instance
 * addresses. The fixture then feeds scan results through PublishDeviceScan and reads back the
 * counts, the found, device and free lists, and the offer. RecordInstanceIp, called after a
 * publish, narrows what GetDeviceOffer returns. When nothing is free, the offer falls back to
 * every device found with free false, and it is empty with free false when nothing was found.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
#include "device/MasterDeviceChecker.h"

namespace
{
using Texts = std::vector<std::string>;

const std::string first = "127.0.4.11";
const std::string second = "127.0.4.12";

TEST (DeviceScanResult, FreeAddressesAreTheFoundOnesNoInstanceUsesInDiscoveryOrder)
{
    // One row per scenario: the found addresses, the instance table and the free list expected
    // back.
    struct Case
    {
        const char* what;
        Texts found;
        Texts instances; // entries 1..instanceCount
        Texts free;
    } const cases[] = {
        { "two found, master on the first, instance 2 on the second", { first, second }, { first, second }, {} },
        { "two found, only the master's in use", { first, second }, { first, "" }, { second } },
        { "two found, only instance 2's in use", { first, second }, { "", first }, { second } },
        { "two found, none in use", { first, second }, {}, { first, second } },
        { "one found, unused", { first }, { second }, { first } },
        { "one found, used by instance 3", { first }, { "", "", first }, {} },
        { "none found", {}, { first }, {} },
        // Exact text: an address written with a leading zero is another address.
        { "same address in another spelling", { first }, { "127.0.4.011" }, { first } },
    };

    for (const auto& c : cases)
    {
        // The free list keeps discovery order and drops any address that an instance entry holds
        // as exact text. In the instance-3 case, two empty strings fill entries 1 and 2, so first
        // sits at entry 3 and nothing is free.
        EXPECT_EQ (MasterDeviceChecker::FreeAddresses (c.found, c.instances), c.free) << c.what;

        Texts serials;
        // Serials are numbered by found position, so the scan result must keep each serial paired
        // with its address and in the same order.
        for (size_t i = 0; i < c.found.size(); ++i)
            serials.push_back ("QM0000000" + std::to_string (i + 1));

        const auto scan = MasterDeviceChecker::MakeScanResult (c.found, serials, c.instances);
        EXPECT_EQ (scan.discoveredCount, static_cast<int> (c.found.size())) << c.what;
        EXPECT_EQ (scan.foundIps, c.found) << c.what;
        EXPECT_EQ (scan.foundSerials, serials) << c.what;
        EXPECT_EQ (scan.freeIps, c.free) << c.what;
    }
}

// A fresh GlobalSettings and GlobalData for each test; settings is declared first, so it is built
// before data takes it.
class DeviceScanPublish : public ::testing::Test
{
protected:
    void Publish (const Texts& found, const Texts& instances)
    {
        Texts serials;
        for (const auto& address : found)
            serials.push_back ("SN-" + address);
        data.PublishDeviceScan (MasterDeviceChecker::MakeScanResult (found, serials, instances));
    }

    // Must stay declared above data, which is built from it.
    GlobalSettings settings;
    GlobalData data { settings };
};

TEST_F (DeviceScanPublish, ScanWithFreeDevicesFillsTheListsAndOffersTheFreeOnes)
{
    // The master's entry holds first, so only second is free: three counts of 2, 2 and 1, and the
    // offer is {second} with free true.
    Publish ({ first, second }, { first });

    EXPECT_EQ (data.discoveredCount.load(), 2);
    EXPECT_EQ (data.foundDeviceCount.load(), 2);
    EXPECT_EQ (data.freeDeviceCount.load(), 1);
    for (int i = 1; i <= 2; ++i)
    {
        const auto address = i == 1 ? first : second;
        EXPECT_EQ (data.GetFoundDeviceIp (i), address);
        EXPECT_EQ (data.GetDeviceListIp (i), address);
        EXPECT_EQ (data.GetDeviceListName (i), "SN-" + address);
    }
    EXPECT_EQ (data.GetFreeDeviceIp (1), second);

    const auto offer = data.GetDeviceOffer();
    EXPECT_TRUE (offer.free);
    EXPECT_EQ (offer.addresses, Texts { second });
}

TEST_F (DeviceScanPublish, NoneFreeOffersEveryDeviceFound)
{
    // Both found addresses are in use, so the offer falls back to all found devices with free
    // false.
    Publish ({ first, second }, { first, second });

    EXPECT_EQ (data.freeDeviceCount.load(), 0);
    const auto offer = data.GetDeviceOffer();
    EXPECT_FALSE (offer.free);
    EXPECT_EQ (offer.addresses, (Texts { first, second }));
}

TEST_F (DeviceScanPublish, AnAddressASlaveTookIsNoLongerOfferedAsFree)
{
    const std::string third = "127.0.4.13";
    Publish ({ first, second, third }, { first });

    // A slave taking second removes it from the free offer, and third remains.
    data.RecordInstanceIp (2, second);
    EXPECT_EQ (data.GetInstanceIp (2), second);
    EXPECT_EQ (data.GetDeviceOffer().addresses, Texts { third });

    // An empty hand-over (nothing was offered) is recorded and frees nothing.
    data.RecordInstanceIp (3, "");
    EXPECT_EQ (data.GetDeviceOffer().addresses, Texts { third });

    // With third taken as well, nothing is free, so the offer returns to all three found addresses
    // with free false.
    data.RecordInstanceIp (4, third);
    const auto offer = data.GetDeviceOffer();
    EXPECT_FALSE (offer.free);
    EXPECT_EQ (offer.addresses, (Texts { first, second, third }));
}

TEST_F (DeviceScanPublish, OneDeviceFoundCountsAsOneEntry)
{
    // The second publish replaces the first: the counts drop to 1, entry 1 now holds second, and
    // since instance 1 uses it, nothing is free.
    Publish ({ first, second }, {});
    Publish ({ second }, { second });

    EXPECT_EQ (data.discoveredCount.load(), 1);
    EXPECT_EQ (data.foundDeviceCount.load(), 1);
    EXPECT_EQ (data.GetFoundDeviceIp (1), second);
    const auto offer = data.GetDeviceOffer();
    EXPECT_FALSE (offer.free);
    EXPECT_EQ (offer.addresses, Texts { second });
}

TEST_F (DeviceScanPublish, ScanFindingNothingKeepsEntryOneButOffersNothing)
{
    Publish ({ first, second }, {});
    ASSERT_TRUE (data.GetDeviceOffer().free);

    // An empty scan sets the discovered and free counts to 0, but foundDeviceCount stays at 1.
    Publish ({}, {});

    EXPECT_EQ (data.discoveredCount.load(), 0);
    EXPECT_EQ (data.foundDeviceCount.load(), 1);
    EXPECT_EQ (data.freeDeviceCount.load(), 0);
    // The lists keep what the earlier scan left in entry 1 ...
    EXPECT_EQ (data.GetFoundDeviceIp (1), first);
    EXPECT_EQ (data.GetDeviceListIp (1), first);
    EXPECT_EQ (data.GetDeviceListName (1), "SN-" + first);
    // ... but a device that no longer answers is never offered.
    const auto offer = data.GetDeviceOffer();
    EXPECT_FALSE (offer.free);
    EXPECT_TRUE (offer.addresses.empty());
}

TEST_F (DeviceScanPublish, NothingOfferedBeforeTheFirstScan)
{
    const auto offer = data.GetDeviceOffer();
    EXPECT_FALSE (offer.free);
    EXPECT_TRUE (offer.addresses.empty());
}

TEST (DeviceScanInstances, InstanceAddressesAreEntriesOneToCount)
{
    GlobalSettings settings;
    GlobalData data { settings };
    // Entry 0 and entry 4 lie outside entries 1 to 3, which are read back below.
    data.SetInstanceIp (0, "never an instance");
    data.SetInstanceIp (1, first);
    data.SetInstanceIp (3, second);
    data.SetInstanceIp (4, "past the count");

    // GetInstanceIps (n) returns entries 1 to n in order, with an empty string for an entry that
    // was never set.
    EXPECT_EQ (data.GetInstanceIps (3), (Texts { first, "", second }));
    EXPECT_TRUE (data.GetInstanceIps (0).empty());
    EXPECT_TRUE (data.GetInstanceIps (-1).empty());
    // A count past the table is capped at tableSize - 1 entries, since entry 0 is never an
    // instance.
    EXPECT_EQ (data.GetInstanceIps (1000).size(), static_cast<size_t> (GlobalData::tableSize - 1));
}
} // namespace
