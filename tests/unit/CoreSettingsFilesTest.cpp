/*
 * Drives SafeAndLoad against temporary folders to check the settings files on disk: the GUI
 * settings text that SetSerial writes, the IP file that SafeFiles writes and LoadFiles reads, and
 * how LoadQuellmarindGuiSettings parses values back by position. Each fixture holds one
 * GlobalSettings, a GlobalData built on it, and a SafeAndLoad given both. The tests switch the
 * record between master, whose files sit in instance folder "1", and a numbered slave, whose
 * folder is named by its number. Failure paths block a level of the maker, product and instance
 * folder chain with a plain file, remove the local app-data folder, or plant a folder that cannot
 * be replaced; they then check the returned code, the log, and that nothing changed. A last test
 * has several records save at once, so the folder creation races.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TempFolders.h"
#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
#include "core/SafeAndLoad.h"

namespace
{
// The exact bytes of a new record after the serial is set: CRLF line ends, each value closed by a
// semicolon, and the start resolution of 0.001 written as 0.
const std::string freshGuiSettings = "Size = 0.1;\r\nKnob Resolution = 0;\r\nSerial = A1;\r\nFPS = 30;\r\nZeroPreset = 1;\r\nMonoMode = 0;\r\n";

// A record of one instance with its settings folder in a temporary folder.
class CoreSettingsFiles : public TempFoldersTest
{
protected:
    // MakeMaster leaves instanceNumber as it is; only the flag changes.
    void MakeMaster() { data.isMaster = true; }
    void MakeSlave (int number)
    {
        data.isMaster = false;
        data.instanceNumber = number;
    }

    // Master files live in instance folder "1".
    juce::File MasterFile (const char* name) const { return folders.InstanceFolder ("1").getChildFile (name); }

    // Declaration order is construction order: settings must exist before data refers to it, and
    // both before files takes their addresses.
    GlobalSettings settings;
    GlobalData data { settings };
    SafeAndLoad files { &data, &settings };
};

//==============================================================================
struct InstanceCase
{
    bool master;
    int number;
    const char* folder;
};

class CoreSettingsFilesPerInstance : public CoreSettingsFiles, public ::testing::WithParamInterface<InstanceCase>
{
protected:
    // The role is chosen from the parameter before each test body runs.
    void SetUp() override
    {
        if (GetParam().master)
            MakeMaster();
        else
            MakeSlave (GetParam().number);
    }

    juce::File Folder() const { return folders.InstanceFolder (GetParam().folder); }
};

TEST_P (CoreSettingsFilesPerInstance, FreshRecordWritesGuiSettingsByteExactThroughTheWholeFolderChain)
{
    // The chain starts absent, so the write below must create the maker, product and instance
    // folders itself.
    ASSERT_FALSE (folders.MakerFolder().exists());

    // Setting the serial is enough to save the GUI settings file.
    data.SetSerial ("A1");

    EXPECT_EQ (ReadBytes (Folder().getChildFile ("GuiSettings.txt")), freshGuiSettings);
    // The product folder ends up holding only this instance's folder.
    EXPECT_EQ (FileNamesIn (folders.ProductFolder()), juce::StringArray (GetParam().folder))
        << "the instance writes only its own folder";
    EXPECT_EQ (FileNamesIn (Folder()), juce::StringArray ("GuiSettings.txt")) << "no temporary file is left behind";
}

TEST_P (CoreSettingsFilesPerInstance, SavedValuesAreThoseInMemoryAtTheTime)
{
    data.guiSize = 1.25f;
    data.knobResolution = 250.7f; // written truncated toward zero
    // SetFps reports whether the rate was taken, and 60 must be.
    ASSERT_TRUE (data.SetFps (60));
    data.zeroPreset = false;
    data.monoMode = true;

    // The file written holds the values set above, not the start values.
    data.SetSerial ("B2");

    EXPECT_EQ (ReadBytes (Folder().getChildFile ("GuiSettings.txt")),
               "Size = 1.25;\r\nKnob Resolution = 250;\r\nSerial = B2;\r\nFPS = 60;\r\nZeroPreset = 0;\r\nMonoMode = 1;\r\n");
}

TEST_P (CoreSettingsFilesPerInstance, IpFileHoldsExactlyTheAddressAndIsReplacedWhole)
{
    // A return code of 1 means the file was written.
    EXPECT_EQ (files.SafeFiles ("IP", "192.168.1.200"), 1);
    // The second value is one character shorter, so a file overwritten in place would keep a stray
    // last character; the exact bytes below rule that out.
    EXPECT_EQ (files.SafeFiles ("IP", "192.168.1.20"), 1);

    EXPECT_EQ (ReadBytes (Folder().getChildFile ("IP.txt")), "192.168.1.20");
    EXPECT_EQ (FileNamesIn (Folder()), juce::StringArray ("IP.txt"));
}

// The master case carries number 3 yet expects folder "1", so the master's folder does not follow
// instanceNumber.
INSTANTIATE_TEST_SUITE_P (Core, CoreSettingsFilesPerInstance,
                          ::testing::Values (InstanceCase { true, 3, "1" }, InstanceCase { false, 3, "3" }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.master ? "Master" : "Slave3"); });

//==============================================================================
// A level of the folder chain that exists as a plain file cannot be created; each
// caller reports the level with its own code and nothing is read or written.
struct BlockedCase
{
    // Name of the level turned into a plain file: maker, product or instance.
    const char* level;
    // Codes expected from SafeFiles, LoadFiles and LoadQuellmarindGuiSettings, in that order.
    int writerCode, ipReaderCode, guiReaderCode;
};

class CoreSettingsFilesBlocked : public CoreSettingsFiles, public ::testing::WithParamInterface<BlockedCase>
{
};

TEST_P (CoreSettingsFilesBlocked, ReturnsTheLevelsCodePerCaller)
{
    const auto& c = GetParam();
    MakeSlave (3);
    const auto level = std::string (c.level);
    // The instance level is blocked through the slave's folder "3".
    const auto blocked = level == "Maker" ? folders.MakerFolder() : level == "Product" ? folders.ProductFolder() : folders.InstanceFolder ("3");
    // A plain file sits where the folder belongs, so creating that folder must fail.
    ASSERT_TRUE (WriteBytes (blocked, "not a folder"));
    // Set beforehand, so any GUI settings load would show as a changed size.
    data.guiSize = 0.7f;

    EXPECT_EQ (files.SafeFiles ("IP", "10.0.0.1"), c.writerCode);
    EXPECT_EQ (files.LoadFiles(), c.ipReaderCode);
    EXPECT_EQ (files.LoadQuellmarindGuiSettings(), c.guiReaderCode);

    // The blocking file is neither removed nor overwritten.
    EXPECT_EQ (ReadBytes (blocked), "not a folder");
    EXPECT_EQ (data.GetDeviceIp(), "");
    EXPECT_FLOAT_EQ (data.guiSize.load(), 0.7f);
}

// A blocked maker level gives -4 to the writer and -3 to both readers, a blocked product level
// gives -5 and -4, and a blocked instance level gives -5 to all three.
INSTANTIATE_TEST_SUITE_P (Core, CoreSettingsFilesBlocked,
                          ::testing::Values (BlockedCase { "Maker", -4, -3, -3 },
                                             BlockedCase { "Product", -5, -4, -4 },
                                             BlockedCase { "Instance", -5, -5, -5 }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.level); });

TEST_F (CoreSettingsFiles, SlaveFolderFailureIsLoggedWithItsNumber)
{
    MakeSlave (3);
    ASSERT_TRUE (WriteBytes (folders.InstanceFolder ("3"), "x"));
    // Fixes the log file's name, so the test can open it in the product folder.
    LogDetail::FixLogFileNameForTests ("01-01-2026.txt");

    EXPECT_EQ (files.SafeFiles ("IP", "10.0.0.1"), -5);

    const auto log = ReadBytes (folders.ProductFolder().getChildFile ("01-01-2026.txt"));
    // The slave number is followed directly by the word folder, and the test matches that exact
    // text.
    EXPECT_NE (log.find ("115:::Error on create the Slave Number : 3folder:::"), std::string::npos) << log;
}

TEST_F (CoreSettingsFiles, FileThatCannotBeReplacedReportsFileNotWritten)
{
    MakeMaster();
    // A non-empty folder where the file belongs cannot be replaced by a rename.
    ASSERT_TRUE (WriteBytes (MasterFile ("IP.txt").getChildFile ("keep"), "x"));
    LogDetail::FixLogFileNameForTests ("01-01-2026.txt");

    // fileNotWritten comes back when the final rename cannot replace what is already there.
    EXPECT_EQ (files.SafeFiles ("IP", "10.0.0.1"), SafeAndLoad::fileNotWritten);

    // Only the original IP.txt entry remains, so the temporary file written beside it was removed.
    EXPECT_EQ (FileNamesIn (folders.InstanceFolder ("1")), juce::StringArray ("IP.txt")) << "the temporary file is removed";
    EXPECT_EQ (ReadBytes (MasterFile ("IP.txt").getChildFile ("keep")), "x");
    const auto log = ReadBytes (folders.ProductFolder().getChildFile ("01-01-2026.txt"));
    // rfind with position 0 matches only at the start, so the log must begin with that code.
    EXPECT_EQ (log.rfind ("117:::", 0), 0u) << log;
}

#if JUCE_LINUX
// Without HOME and XDG_DATA_HOME no local app-data folder can be named.
class WithoutHomeEnvironment
{
public:
    // Saves both variables, then unsets them for the life of the object.
    WithoutHomeEnvironment() : home (read ("HOME")), xdg (read ("XDG_DATA_HOME"))
    {
        unsetenv ("HOME");
        unsetenv ("XDG_DATA_HOME");
    }
    // Restores only the variables that were set before; one that was unset stays unset.
    ~WithoutHomeEnvironment()
    {
        restore ("HOME", home);
        restore ("XDG_DATA_HOME", xdg);
    }

private:
    static std::optional<std::string> read (const char* name)
    {
        const char* value = std::getenv (name);
        // std::getenv returns null for an unset variable, which is kept as nullopt.
        return value != nullptr ? std::optional<std::string> (value) : std::nullopt;
    }
    static void restore (const char* name, const std::optional<std::string>& value)
    {
        if (value)
            setenv (name, value->c_str(), 1);
    }

    std::optional<std::string> home, xdg;
};

TEST_F (CoreSettingsFiles, NoLocalAppDataFolderIsReportedAndNothingChanges)
{
    MakeMaster();
    data.guiSize = 0.7f;
    // Called with two empty values before the environment is cleared; the assertion below confirms
    // that no local app-data folder can then be named.
    UserFolders::OverrideForTests ({}, {});
    WithoutHomeEnvironment noHome;
    // Never run the operations against a real folder.
    ASSERT_EQ (UserFolders::GetLocalAppDataFolder(), juce::File());

    // All three operations report the same code, and none of them touches the record.
    EXPECT_EQ (files.SafeFiles ("IP", "10.0.0.1"), SafeAndLoad::noLocalAppDataFolder);
    EXPECT_EQ (files.LoadFiles(), SafeAndLoad::noLocalAppDataFolder);
    EXPECT_EQ (files.LoadQuellmarindGuiSettings(), SafeAndLoad::noLocalAppDataFolder);
    EXPECT_LT (SafeAndLoad::noLocalAppDataFolder, 0);
    EXPECT_FLOAT_EQ (data.guiSize.load(), 0.7f);
    EXPECT_EQ (data.GetDeviceIp(), "");
}
#endif

//==============================================================================
TEST_F (CoreSettingsFiles, IpFileLoadsUnchangedIncludingItsLineEnd)
{
    MakeMaster();
    // The value is stored with its CRLF ending, and LoadFiles must keep it.
    ASSERT_TRUE (WriteBytes (MasterFile ("IP.txt"), "192.168.1.20\r\n"));

    EXPECT_EQ (files.LoadFiles(), 1);
    EXPECT_EQ (data.GetDeviceIp(), "192.168.1.20\r\n");
    // The test expects the display text at position 0 to hold the first three characters, each
    // followed by a space.
    EXPECT_EQ (data.GetDisplayText (0), "1 9 2 ");
}

TEST_F (CoreSettingsFiles, MissingEmptyOrFolderIpFileLoadsNothing)
{
    MakeMaster();
    // A known value is set first, so a load that cleared or replaced it would show.
    data.SetIP ("10.0.0.5");

    EXPECT_EQ (files.LoadFiles(), 0) << "missing";
    ASSERT_TRUE (WriteBytes (MasterFile ("IP.txt"), ""));
    EXPECT_EQ (files.LoadFiles(), 0) << "empty";
    ASSERT_TRUE (MasterFile ("IP.txt").deleteFile() && MasterFile ("IP.txt").createDirectory().wasOk());
    // A missing file, an empty file and a folder in its place all return 0 and keep the value.
    EXPECT_EQ (files.LoadFiles(), 0) << "a folder";

    EXPECT_EQ (data.GetDeviceIp(), "10.0.0.5");
}

TEST_F (CoreSettingsFiles, IpWrittenIsIpLoaded)
{
    // Slave 2 writes and reads in its own folder "2".
    MakeSlave (2);
    ASSERT_EQ (files.SafeFiles ("IP", "172.16.0.9"), 1);
    EXPECT_EQ (files.LoadFiles(), 1);
    EXPECT_EQ (data.GetDeviceIp(), "172.16.0.9");

    // An empty address empties the file, which then loads as "no address".
    ASSERT_EQ (files.SafeFiles ("IP", ""), 1);
    // Even an empty value leaves a file behind, zero bytes long.
    EXPECT_TRUE (folders.InstanceFolder ("2").getChildFile ("IP.txt").existsAsFile());
    EXPECT_EQ (ReadBytes (folders.InstanceFolder ("2").getChildFile ("IP.txt")), "");
    EXPECT_EQ (files.LoadFiles(), 0);
}

//==============================================================================
struct GuiCase
{
    // The test name used by the instantiation.
    const char* name;
    std::string text;
    // The zeroPreset value before loading; rows that start false show a load turning it on.
    bool startZeroPreset;
    float size;
    float resolution;
    const char* serial;
    int fps;
    bool zeroPreset;
};

// Start values of a new record: size 0.1, resolution 0.001, no serial, 30 fps.
const GuiCase guiCases[] = {
    { "AllSix", "Size = 0.5;\r\nKnob Resolution = 100;\r\nSerial = QX9;\r\nFPS = 60;\r\nZeroPreset = 1;\r\nMonoMode = 0;\r\n",
      true, 0.5f, 100.0f, "QX9", 60, true },
    // Values are taken by position: an FPS line first gives the size.
    { "Reordered", "FPS = 2;\r\nSize = 0.5;\r\nKnob Resolution = 100;\r\nSerial = QX9;\r\nZeroPreset = 1;\r\n",
      true, 2.0f, 0.0f, "100", 30, true },
    { "ThreeLines", "Size = 0.3;\r\nKnob Resolution = 10;\r\nSerial = B7;\r\n", false, 0.3f, 10.0f, "B7", 30, true },
    { "EqualsLastOfEntry", "Size =;Knob Resolution = 7;Serial = C;FPS = 25;ZeroPreset = 1;", true, 0.1f, 7.0f, "C", 25, true },
    { "EqualsLastOfText", "Size = 0.5;\r\nKnob Resolution =", true, 0.5f, 0.001f, "", 30, true },
    { "NoSemicolonAtAll", "Size = 0.5\r\nKnob Resolution = 5\r\nSerial = X\r\n", false, 0.1f, 0.001f, "", 30, true },
    { "SizeAboveFive", "Size = 6;Knob Resolution = 1;Serial = S;FPS = 30;", true, 0.1f, 1.0f, "S", 30, true },
    { "SizeNegative", "Size = -0.5;", true, 0.1f, 0.001f, "", 30, true },
    { "SizeNotANumber", "Size = abc;", true, 0.1f, 0.001f, "", 30, true },
    { "SizeNan", "Size = nan;", true, 0.1f, 0.001f, "", 30, true },
    { "SizeBounds", "Size = 5;", true, 5.0f, 0.001f, "", 30, true },
    { "SizeZero", "Size = 0;", true, 0.0f, 0.001f, "", 30, true },
    { "ResolutionAboveRange", "Size = 0.1;Knob Resolution = 1001;", true, 0.1f, 0.001f, "", 30, true },
    { "ResolutionNegative", "Size = 0.1;Knob Resolution = -1;", true, 0.1f, 0.001f, "", 30, true },
    { "FpsZero", "Size = 0.1;Knob Resolution = 1;Serial = S;FPS = 0;", true, 0.1f, 1.0f, "S", 30, true },
    { "FpsNegative", "Size = 0.1;Knob Resolution = 1;Serial = S;FPS = -3;", true, 0.1f, 1.0f, "S", 30, true },
    { "FpsNotANumber", "Size = 0.1;Knob Resolution = 1;Serial = S;FPS = abc;", true, 0.1f, 1.0f, "S", 30, true },
    { "FpsTooHigh", "Size = 0.1;Knob Resolution = 1;Serial = S;FPS = 5000;", true, 0.1f, 1.0f, "S", 30, true },
    { "FpsOne", "Size = 0.1;Knob Resolution = 1;Serial = S;FPS = 1;", true, 0.1f, 1.0f, "S", 1, true },
    { "FpsThousand", "Size = 0.1;Knob Resolution = 1;Serial = S;FPS = 1000;", true, 0.1f, 1.0f, "S", 1000, true },
    { "ZeroPresetOff", "Size = 0.1;Knob Resolution = 1;Serial = S;FPS = 30;ZeroPreset = 0;", true, 0.1f, 1.0f, "S", 30, false },
    { "ZeroPresetBlankZero", "Size = 0.1;Knob Resolution = 1;Serial = S;FPS = 30;ZeroPreset =  0;", false, 0.1f, 1.0f, "S", 30, true },
    { "ZeroPresetDoubleZero", "Size = 0.1;Knob Resolution = 1;Serial = S;FPS = 30;ZeroPreset = 00;", false, 0.1f, 1.0f, "S", 30, true },
};

class CoreGuiSettingsLoad : public CoreSettingsFiles, public ::testing::WithParamInterface<GuiCase>
{
};

// Values are taken by position, not by key. In the Reordered row, the FPS value 2 becomes the size
// and the size value 0.5 lands in resolution, where the test expects 0. The resolution value 100
// becomes the serial, and the serial text lands in FPS, which keeps 30 because it is not a number.
TEST_P (CoreGuiSettingsLoad, ValuesAreReadByPosition)
{
    const auto& c = GetParam();
    MakeMaster();
    data.zeroPreset = c.startZeroPreset;
    ASSERT_TRUE (WriteBytes (MasterFile ("GuiSettings.txt"), c.text));

    EXPECT_EQ (files.LoadQuellmarindGuiSettings(), 1);

    // Sizes from 0 to 5 are taken; 6, negative values, non-numeric text and nan keep 0.1.
    EXPECT_FLOAT_EQ (data.guiSize.load(), c.size);
    // Resolutions above 1000 or below 0 keep the start value of 0.001, and so does a value cut off
    // at the end of the text.
    EXPECT_FLOAT_EQ (data.knobResolution.load(), c.resolution);
    EXPECT_EQ (data.GetSerial(), c.serial);
    // Rates from 1 to 1000 are taken; 0, negative values, 5000 and non-numeric text keep 30.
    EXPECT_EQ (data.fps.load(), c.fps);
    // Integer division, so 60 fps gives 16 ms, 1000 fps gives 1 ms and 1 fps gives 1000 ms.
    EXPECT_EQ (data.frameIntervalMs.load(), 1000 / c.fps);
    // zeroPreset ends false only for a fifth value of exactly 0 after one blank. A double blank,
    // 00 or no fifth value at all leaves it true, even when it started false.
    EXPECT_EQ (data.zeroPreset.load(), c.zeroPreset);
    // Every row in the table raises knobResolutionChanged, including rows whose resolution is
    // kept.
    EXPECT_TRUE (data.knobResolutionChanged.load());
}

INSTANTIATE_TEST_SUITE_P (Core, CoreGuiSettingsLoad, ::testing::ValuesIn (guiCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (CoreSettingsFiles, StoredFrameRateSurvivesOnDiskAfterLoading)
{
    MakeMaster();
    const std::string stored = "Size = 0.5;\r\nKnob Resolution = 100;\r\nSerial = QX9;\r\nFPS = 60;\r\nZeroPreset = 1;\r\nMonoMode = 0;\r\n";
    ASSERT_TRUE (WriteBytes (MasterFile ("GuiSettings.txt"), stored));

    ASSERT_EQ (files.LoadQuellmarindGuiSettings(), 1);

    // No editor opens, so nothing saves again: the file must still hold 60.
    EXPECT_EQ (ReadBytes (MasterFile ("GuiSettings.txt")), stored);
}

TEST_F (CoreSettingsFiles, MissingEmptyOrFolderGuiSettingsChangeNothing)
{
    MakeMaster();
    const auto file = MasterFile ("GuiSettings.txt");

    // The start values of a new record with both change flags clear; each failed or empty load
    // must leave exactly these.
    const auto unchanged = [this] {
        EXPECT_FLOAT_EQ (data.guiSize.load(), 0.1f);
        EXPECT_FLOAT_EQ (data.knobResolution.load(), 0.001f);
        EXPECT_EQ (data.GetSerial(), "");
        EXPECT_EQ (data.fps.load(), 30);
        EXPECT_TRUE (data.zeroPreset.load());
        EXPECT_FALSE (data.knobResolutionChanged.load());
        EXPECT_FALSE (data.fpsChanged.load());
    };

    // A missing file returns noSettingsFile, which equals -5.
    EXPECT_EQ (files.LoadQuellmarindGuiSettings(), SafeAndLoad::noSettingsFile);
    EXPECT_EQ (SafeAndLoad::noSettingsFile, -5);
    EXPECT_FALSE (file.exists()) << "a missing file is not created by loading";
    unchanged();

    ASSERT_TRUE (WriteBytes (file, ""));
    // An empty file counts as loaded and returns 1, yet takes no value.
    EXPECT_EQ (files.LoadQuellmarindGuiSettings(), 1);
    EXPECT_EQ (ReadBytes (file), "") << "an empty file is not rewritten";
    unchanged();

    ASSERT_TRUE (file.deleteFile() && file.createDirectory().wasOk());
    // A folder where the file belongs also returns 1 and takes no value.
    EXPECT_EQ (files.LoadQuellmarindGuiSettings(), 1);
    unchanged();
}
} // namespace

namespace
{
TEST_F (CoreSettingsFiles, WritersRacingToCreateTheFoldersAllSucceed)
{
    // Instances of one process save at the same moment; the one that loses the race
    // to create a shared folder must use it, not report a failed creation.
    constexpr int writers = 8;
    for (int round = 0; round < 30; ++round)
    {
        SCOPED_TRACE (round);
        // The whole local app-data folder is removed each round, so every round races to create
        // all levels of the chain again.
        ASSERT_TRUE (folders.localAppData.deleteRecursively());

        std::atomic<bool> go { false };
        std::atomic<int> failures { 0 };
        std::vector<std::thread> threads;
        for (int w = 0; w < writers; ++w)
            threads.emplace_back ([&, w] {
                // Each thread has its own record on the shared settings, numbered 2 to 9, so each
                // writes a different instance folder under the shared maker and product folders.
                GlobalData own { settings };
                own.instanceNumber = w + 2;
                SafeAndLoad ownFiles { &own, &settings };
                // Threads spin until all have started, so their folder creations overlap.
                while (! go.load())
                    std::this_thread::yield();
                if (ownFiles.SafeFiles ("IP", "10.0.0." + std::to_string (w)) != 1)
                    ++failures;
            });
        go = true;
        for (auto& thread : threads)
            thread.join();

        ASSERT_EQ (failures.load(), 0);
        // Each file holds the value of its own writer.
        for (int w = 0; w < writers; ++w)
            EXPECT_EQ (ReadBytes (folders.InstanceFolder (juce::String (w + 2)).getChildFile ("IP.txt")), "10.0.0." + std::to_string (w));
    }
}
} // namespace
