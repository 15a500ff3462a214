/*
 * Checks GlobalData built on a GlobalSettings inside the temporary-folder fixture. It covers the
 * start value of each field, and that Take reports a raised flag once, even with three threads
 * competing. It covers the ranges SetFps and SetKnobResolution accept, when GuiSettings.txt is
 * written, and the text written for any float. It also covers how an address is split into display
 * octets, the bounds of the knob and name tables, and that a reader racing SetIP sees only whole
 * addresses.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "TempFolders.h"
#include "core/GlobalData.h"
#include "core/GlobalSettings.h"

namespace
{
class CoreGlobalData : public TempFoldersTest
{
protected:
    GlobalSettings settings;
    // Declared after settings, so settings is already constructed when data is built from it.
    GlobalData data { settings };
};

TEST_F (CoreGlobalData, NewRecordHoldsItsStartValues)
{
    EXPECT_EQ (data.editorPage.load(), 1);
    EXPECT_EQ (data.meterFace.load(), 10);
    EXPECT_FLOAT_EQ (data.guiSize.load(), 0.1f);
    EXPECT_EQ (data.fps.load(), 30);
    EXPECT_EQ (data.frameIntervalMs.load(), 33);
    EXPECT_FLOAT_EQ (data.knobResolution.load(), 0.001f);
    EXPECT_TRUE (data.zeroPreset.load());
    EXPECT_TRUE (data.checkerIdle.load());
    EXPECT_TRUE (data.deviceSearchPending.load());

    // The index printed on failure is the position in this list, not a field number.
    const GlobalData::Flag* lowered[] = {
        &data.presetListChanged,  &data.dualMono,           &data.monoMode,           &data.presetSaveRequest,
        &data.cachedImageValid,   &data.layoutRefreshRequest, &data.sizeChanged,      &data.meterFaceChanged,
        &data.severalDevicesAlertRequest, &data.otherDeviceAlertRequest, &data.chooseDeviceAlertRequest,
        &data.devicesOccupiedAlertRequest, &data.deviceDialogOpen, &data.checkerCreated, &data.pleaseExit,
        &data.isMaster,           &data.deviceConnected,    &data.autoGainChanged,    &data.autoGain,
        &data.highGainChanged,    &data.highGain,           &data.knobSendBusy,
        &data.imageButtonChanged, &data.deviceInfoRefreshRequest, &data.knobResolutionChanged, &data.modeChanged,
        &data.broadcastRunning,   &data.slaveSearchRequest, &data.brightnessChanged,  &data.fpsChanged,
        &data.deviceViewRefreshRequest, &data.balanceChanged, &data.pageChangeRequest, &data.presetImportRequest,
        &data.dualMonoOnRequest,  &data.dualMonoOffRequest, &data.dualMonoOnEditorRequest, &data.dualMonoOffEditorRequest,
    };
    for (size_t i = 0; i < std::size (lowered); ++i)
        EXPECT_FALSE (lowered[i]->load()) << "flag " << i;

    const std::atomic<int>* zeros[] = { &data.deviceMode, &data.deviceFinderBusy, &data.broadcastDeviceCount,
                                        &data.foundDeviceCount, &data.instanceCount, &data.freeDeviceCount,
                                        &data.instanceNumber, &data.devicePort, &data.imageButtonState,
                                        &data.discoveredCount, &data.updateCheckRunning };
    for (size_t i = 0; i < std::size (zeros); ++i)
        EXPECT_EQ (zeros[i]->load(), 0) << "number " << i;

    EXPECT_EQ (data.brightness.load(), 0.0f);
    EXPECT_EQ (data.brightnessMax.load(), 0.0f);
    EXPECT_EQ (data.brightnessMin.load(), 0.0f);
    EXPECT_EQ (data.balance.load(), 0.0f);
    for (const auto& value : data.knobValue)
        EXPECT_EQ (value.load(), 0.0f);
    for (const auto& flag : data.knobChanged)
        EXPECT_FALSE (flag.load());
    for (const auto& flag : data.manualOverwriteFlags)
        EXPECT_FALSE (flag.load());

    EXPECT_EQ (data.GetDeviceIp(), "");
    EXPECT_EQ (data.GetSerial(), "");
    EXPECT_TRUE (data.GetPresetSavePath().isEmpty());
    EXPECT_EQ (data.GetPresetImportPath(), "");
    EXPECT_FALSE (data.GetCachedImage().isValid());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (data.GetDisplayText (i), "");
    // Every entry of all seven string tables starts empty, for every index below tableSize.
    for (int i = 0; i < GlobalData::tableSize; ++i)
    {
        const std::string entries[] = { data.GetFoundDeviceIp (i), data.GetFreeDeviceIp (i),   data.GetInstanceIp (i),
                                        data.GetBroadcastIp (i),   data.GetDeviceListIp (i),   data.GetDeviceListName (i),
                                        data.GetDeviceName (i) };
        for (const auto& entry : entries)
            EXPECT_EQ (entry, "") << "table entry " << i;
    }
}

TEST_F (CoreGlobalData, TakeClearsTheFlagItReports)
{
    data.presetSaveRequest = true;
    data.knobChanged[59] = true;

    // Take reports the flag and lowers it, so a second Take sees false until someone raises it
    // again.
    EXPECT_TRUE (GlobalData::Take (data.presetSaveRequest));
    EXPECT_FALSE (GlobalData::Take (data.presetSaveRequest));
    EXPECT_TRUE (GlobalData::Take (data.knobChanged[59]));
    EXPECT_FALSE (GlobalData::Take (data.knobChanged[59]));
}

TEST_F (CoreGlobalData, TakeReportsEachRaiseOnceAcrossThreads)
{
    // A raise is taken by exactly one consumer, never by two and never lost.
    constexpr int raises = 20000;
    std::atomic<int> taken { 0 };
    std::atomic<bool> done { false };

    std::vector<std::thread> consumers;
    for (int c = 0; c < 3; ++c)
        consumers.emplace_back ([&] {
            while (! done.load())
                if (GlobalData::Take (data.modeChanged))
                    ++taken;
        });

    int raised = 0;
    // Only a raise that found the flag lowered counts. Raises landing on a still-raised flag merge
    // into one, so taken is compared with raised, not with the number of raises.
    for (int i = 0; i < raises; ++i)
        if (! data.modeChanged.exchange (true))
            ++raised;

    // Waits until a consumer has taken the last raise before stopping them, or that raise would be
    // left uncounted.
    while (data.modeChanged.load())
        std::this_thread::yield();
    done = true;
    for (auto& consumer : consumers)
        consumer.join();

    EXPECT_EQ (taken.load(), raised);
}

TEST_F (CoreGlobalData, SetFpsKeepsTheRateWithinOneToThousand)
{
    const struct
    {
        int requested;
        bool accepted;
        // interval is the expected frameIntervalMs, 1000 / fps rounded down: 1000 / 60 = 16 and
        // 1000 / 7 = 142. A rejected rate leaves the start values of 30 fps and 33 ms.
        int fps, interval;
    } cases[] = {
        { 60, true, 60, 16 }, { 1, true, 1, 1000 },     { 1000, true, 1000, 1 }, { 7, true, 7, 142 },
        { 0, false, 30, 33 }, { -3, false, 30, 33 },    { 1001, false, 30, 33 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.requested);
        // A fresh record for each case keeps a rate accepted in an earlier case from carrying
        // over.
        GlobalData fresh { settings };

        EXPECT_EQ (fresh.SetFps (c.requested), c.accepted);
        EXPECT_EQ (fresh.fps.load(), c.fps);
        EXPECT_EQ (fresh.frameIntervalMs.load(), c.interval);
        EXPECT_EQ (fresh.fpsChanged.load(), c.accepted);
    }
}

TEST_F (CoreGlobalData, SetKnobResolutionTakesOnlyNumbersFromZeroToThousand)
{
    constexpr auto infinity = std::numeric_limits<float>::infinity();
    const struct
    {
        float requested;
        bool accepted;
    } cases[] = {
        { 0.0f, true },     { 1.0f, true },    { 250.5f, true },    { 1000.0f, true },    { -0.5f, false },
        { 1000.5f, false }, { 1.0e9f, false }, { infinity, false }, { -infinity, false }, { std::nanf (""), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.requested);
        data.isMaster = true;
        // 7.0f is the value a rejected request must leave in place. Deleting the file makes
        // exists() reflect only this call.
        data.knobResolution = 7.0f;
        const auto file = folders.InstanceFolder ("1").getChildFile ("GuiSettings.txt");
        file.deleteFile();

        EXPECT_EQ (data.SetKnobResolution (c.requested), c.accepted);
        // An accepted value is stored as given, with no rounding: 250.5 stays 250.5 in memory.
        EXPECT_FLOAT_EQ (data.knobResolution.load(), c.accepted ? c.requested : 7.0f);
        EXPECT_EQ (file.exists(), c.accepted) << "only a value taken is saved";
    }
}

TEST_F (CoreGlobalData, SettingsTextHoldsAReadableKnobResolutionWhateverTheFloat)
{
    // The atomic is public: whatever it holds, the file gets a whole number that the
    // loader takes back, never the result of an undefined conversion.
    constexpr auto infinity = std::numeric_limits<float>::infinity();
    const struct
    {
        float inMemory;
        const char* written;
    } cases[] = {
        { 0.001f, "0" },     { 250.9f, "250" },    { 1000.0f, "1000" }, { -5.0f, "0" },
        { 1.0e10f, "1000" }, { infinity, "1000" }, { -infinity, "0" },  { std::nanf (""), "0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.inMemory);
        data.knobResolution = c.inMemory;
        // The search includes the CRLF before the line and the semicolon after it, so a partial
        // match such as "10000" for "1000" fails.
        EXPECT_NE (data.GuiSettingsText().find (std::string ("\r\nKnob Resolution = ") + c.written + ";\r\n"),
                   std::string::npos)
            << data.GuiSettingsText();
    }
}

TEST_F (CoreGlobalData, TakeFpsChangedSavesTheNewRate)
{
    data.isMaster = true;
    ASSERT_TRUE (data.SetFps (60));
    // SetFps alone writes nothing; the settings file appears only once TakeFpsChanged takes the
    // change.
    EXPECT_FALSE (folders.InstanceFolder ("1").getChildFile ("GuiSettings.txt").exists());

    EXPECT_TRUE (data.TakeFpsChanged());
    EXPECT_FALSE (data.TakeFpsChanged());

    // The exact bytes show the field order and CRLF line ends. Knob Resolution is 0 because the
    // start value 0.001 is written as a whole number.
    EXPECT_EQ (ReadBytes (folders.InstanceFolder ("1").getChildFile ("GuiSettings.txt")),
               "Size = 0.1;\r\nKnob Resolution = 0;\r\nSerial = ;\r\nFPS = 60;\r\nZeroPreset = 1;\r\nMonoMode = 0;\r\n");
}

TEST_F (CoreGlobalData, SetIpSplitsTheAddressIntoDisplayOctets)
{
    const struct
    {
        // A digit is followed by a space, and an octet missing at the end repeats the last one
        // present. "10.0" gives "1 0 ", "0 ", "0 ", "0 ", and "7" fills all four with "7 ". In
        // "1..2" the empty middle octet stays empty.
        const char* address;
        const char* octets[4];
    } cases[] = {
        { "192.168.1.20", { "1 9 2 ", "1 6 8 ", "1 ", "2 0 " } },
        { "10.0", { "1 0 ", "0 ", "0 ", "0 " } },
        { "7", { "7 ", "7 ", "7 ", "7 " } },
        { "", { "", "", "", "" } },
        { "1..2", { "1 ", "", "2 ", "2 " } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        // Filling all four octets first shows that a shorter address replaces them instead of
        // leaving the old text.
        data.SetIP ("255.255.255.255"); // entries are rebuilt, never appended to

        data.SetIP (c.address);

        EXPECT_EQ (data.GetDeviceIp(), c.address);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (data.GetDisplayText (i), c.octets[i]) << "octet " << i;
    }
    // An index outside 0 to 3 gives empty text, not a read past the octets.
    EXPECT_EQ (data.GetDisplayText (-1), "");
    EXPECT_EQ (data.GetDisplayText (4), "");
}

TEST_F (CoreGlobalData, SetKnobValueStoresAndRaisesOnlyItsOwnEntry)
{
    data.SetKnobValue (35, -0.4f);

    for (int i = 0; i < GlobalData::knobValueCount; ++i)
        EXPECT_EQ (data.knobValue[static_cast<size_t> (i)].load(), i == 35 ? -0.4f : 0.0f) << i;
    for (int i = 0; i < GlobalData::knobChangedCount; ++i)
        EXPECT_EQ (data.knobChanged[static_cast<size_t> (i)].load(), i == 35) << i;

    // 59 is an index that knobChanged has, as the Take test shows, but SetKnobValue must ignore it
    // along with the other indices outside its range.
    for (const int outside : { -1, GlobalData::knobValueCount, 59, 1000 })
        data.SetKnobValue (outside, 9.0f);

    for (int i = 0; i < GlobalData::knobValueCount; ++i)
        EXPECT_EQ (data.knobValue[static_cast<size_t> (i)].load(), i == 35 ? -0.4f : 0.0f) << i;
    for (int i = 0; i < GlobalData::knobChangedCount; ++i)
        EXPECT_EQ (data.knobChanged[static_cast<size_t> (i)].load(), i == 35) << i;
}

TEST_F (CoreGlobalData, TablesIgnoreIndicesOutOfRange)
{
    using Setter = void (GlobalData::*) (int, const std::string&);
    using Getter = std::string (GlobalData::*) (int) const;
    const struct
    {
        const char* name;
        Setter set;
        Getter get;
    } tables[] = {
        { "found", &GlobalData::SetFoundDeviceIp, &GlobalData::GetFoundDeviceIp },
        { "free", &GlobalData::SetFreeDeviceIp, &GlobalData::GetFreeDeviceIp },
        { "instance", &GlobalData::SetInstanceIp, &GlobalData::GetInstanceIp },
        { "broadcast", &GlobalData::SetBroadcastIp, &GlobalData::GetBroadcastIp },
        { "listIp", &GlobalData::SetDeviceListIp, &GlobalData::GetDeviceListIp },
        { "listName", &GlobalData::SetDeviceListName, &GlobalData::GetDeviceListName },
        { "name", &GlobalData::SetDeviceName, &GlobalData::GetDeviceName },
    };

    // Member pointers run the same bounds check on each of the seven tables. Indices 0 and 98 are
    // kept while -1 and 99 are dropped, so each table holds 99 entries.
    for (const auto& t : tables)
    {
        SCOPED_TRACE (t.name);
        (data.*t.set) (0, "first");
        (data.*t.set) (98, "last");
        (data.*t.set) (-1, "below");
        (data.*t.set) (99, "above");

        EXPECT_EQ ((data.*t.get) (0), "first");
        EXPECT_EQ ((data.*t.get) (98), "last");
        EXPECT_EQ ((data.*t.get) (97), "");
        EXPECT_EQ ((data.*t.get) (-1), "");
        EXPECT_EQ ((data.*t.get) (99), "");
    }
    // Tables are kept apart.
    EXPECT_EQ (data.GetFoundDeviceIp (1), "");
    // A write to the found table must not show up in the free table at the same index.
    data.SetFoundDeviceIp (1, "only found");
    EXPECT_EQ (data.GetFreeDeviceIp (1), "");
}

TEST_F (CoreGlobalData, ReadersNeverSeeATornAddress)
{
    // Two addresses of different length and different first octet make a mix of both, or a
    // half-written string, stand out.
    const std::string a = "192.168.100.200", b = "10.0.0.1";
    std::atomic<bool> done { false };

    std::thread writer ([&] {
        for (int i = 0; i < 20000; ++i)
            data.SetIP (i % 2 == 0 ? a : b);
        done = true;
    });

    int reads = 0;
    // reads == 0 forces at least one read, even if the writer finishes before the loop starts.
    while (! done.load() || reads == 0)
    {
        const auto ip = data.GetDeviceIp();
        ASSERT_TRUE (ip.empty() || ip == a || ip == b) << ip;
        const auto first = data.GetDisplayText (0);
        // The first display octet must also come from one of the two addresses, so the octets are
        // updated together with the address.
        ASSERT_TRUE (first.empty() || first == "1 9 2 " || first == "1 0 ") << first;
        ++reads;
    }
    writer.join();
}
} // namespace
