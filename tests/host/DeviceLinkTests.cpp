// The built plug-in, loaded by our host, against an emulated device: it finds the
// device at the address an earlier session saved, sends the host's parameter changes
// to it, reports changes made on the device's panel back to the host, and notices
// when the device goes away. Nothing here calls the plug-in's classes; the host sees
// only what a host sees, and the device sees only what reaches it over the network.

#include "PluginArtefacts.h"
#include "DeviceEmulator.h"
#include "DeviceRequests.h"
#include "EditorWindow.h"
#include "HostTestEnvironment.h"
#include "NetworkSandbox.h"
#include "ParameterWatch.h"
#include "PluginFolders.h"
#include "PluginLoader.h"
#include "PluginStateLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using quell::hosttest::pumpUntil;

using quell::hosttest::blockSize;
using quell::hosttest::sampleRate;

// A search from the saved address, the device information and the first load take a
// few seconds at most; the bound only keeps a fault from hanging the test.
constexpr int connectBoundMs = 30000;

#if JUCE_WINDOWS
// Under wine a UDP socket bound to one address is bound to every address of its interface,
// so the emulated device's state messages leave from loopback's first address, which the
// plug-in takes only from a device that lives there.
const std::string deviceAddress = "127.0.0.1";
#else
const std::string deviceAddress = "127.0.4.1";
#endif
constexpr int statePort = 4140;

// "Output L": on the device a control of -20..20 dB.
constexpr int outputLeft = 3;

using quell::hosttest::FormatCase;

using quell::hosttest::pathOf;

class DeviceLink : public testing::TestWithParam<FormatCase>
{
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();

        device = std::make_unique<emulator::DeviceEmulator> (emulator::DeviceConfig::At (deviceAddress, statePort));
        ASSERT_TRUE (device->Start()) << device->LastError();

        ASSERT_TRUE (quell::hosttest::saveDeviceAddress (deviceAddress));
    }

    void TearDown() override
    {
        watch.reset();
        instance.reset();
        device.reset();
        quell::hosttest::makerFolder().deleteRecursively();
    }

    void open()
    {
        watch.reset();
        instance.reset();

        juce::String error;
        instance = loader.load (juce::File (GetParam().artefact), sampleRate, blockSize, error);
        ASSERT_NE (instance, nullptr) << error;
        watch = std::make_unique<quell::host::ParameterWatch> (*instance);
    }

    std::vector<std::string> paths() const
    {
        std::vector<std::string> result;

        for (const auto& request : device->Requests())
            result.push_back (pathOf (request));

        return result;
    }

    std::vector<std::string> knobRequests() const
    {
        auto all = paths();
        all.erase (std::remove_if (all.begin(), all.end(), [] (const auto& p) { return p.rfind ("/knob?", 0) != 0; }),
                   all.end());
        return all;
    }

    bool received (const std::string& path) const
    {
        const auto all = paths();
        return std::find (all.begin(), all.end(), path) != all.end();
    }

    // A knob as the plug-in writes it into the state the host saves; NaN when it is not there.
    float savedKnob (int index) const
    {
        juce::MemoryBlock blob;
        instance->getStateInformation (blob);
        const auto own = quell::host::extractPluginState (instance->getPluginDescription().pluginFormatName, blob);
        if (! own.has_value())
            return std::nanf ("");

        const auto root = juce::AudioProcessor::getXmlFromBinary (own->getData(), static_cast<int> (own->getSize()));
        const auto* knob = root != nullptr ? root->getChildByName ("Knob" + juce::String (index)) : nullptr;
        return knob != nullptr ? knob->getAllSubText().getFloatValue() : std::nanf ("");
    }

    bool linkLostLogged() const
    {
        return quell::hosttest::loggedTexts ("Quellmarindovastrel").contains ("Device link lost");
    }

    // Found at the saved address: the device was asked who it is and for its state
    // port, and the plug-in loaded its table. After a load it sends its switches.
    void expectConnectionAndFirstLoad()
    {
        EXPECT_TRUE (pumpUntil ([&] { return received ("/dinfo") && received ("/info"); }, connectBoundMs))
            << "the device saw " << testing::PrintToString (paths());
        ASSERT_TRUE (pumpUntil ([&] { return ! knobRequests().empty(); }, connectBoundMs))
            << "the device saw " << testing::PrintToString (paths());
        EXPECT_EQ (knobRequests().front(), "/knob?5/0/22/0");
    }

    // The message loop with an audio block between its slices, as in a host that plays:
    // a VST3 host hands the plug-in the values it was told in its next block.
    bool playUntil (const std::function<bool()>& condition, int boundMs = 10000)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        return pumpUntil (
            [&]
            {
                buffer.clear();
                instance->processBlock (buffer, midi);
                return condition();
            },
            boundMs);
    }

    // The values the host holds for the plug-in's 16 parameters (a VST3 module adds its
    // program list after them): for a VST3 module what the host was told (the framework's
    // hosting keeps it as a VST3 host does, and does not ask the plug-in), for a VST 2
    // module what the plug-in answers when asked.
    std::vector<float> hostValues() const
    {
        std::vector<float> values;
        for (auto* parameter : instance->getParameters())
            if (values.size() < 16)
                values.push_back (parameter->getValue());
        return values;
    }

    quell::host::PluginLoader loader;
    std::unique_ptr<emulator::DeviceEmulator> device;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<quell::host::ParameterWatch> watch;
};

TEST_P (DeviceLink, FindsTheSavedDeviceAndFollowsItBothWays)
{
    open();
    ASSERT_NO_FATAL_FAILURE (expectConnectionAndFirstLoad());

    // The device's table, loaded into the plug-in, is in what the host saves: 0 dB on
    // -20..20.
    EXPECT_TRUE (pumpUntil ([&] { return savedKnob (outputLeft) == 0.5f; })) << "the loaded table is not in the state";

    // A host change goes to the device as one control request, in the device's units.
    device->ClearRequests();
    instance->getParameters()[outputLeft]->setValue (0.75f);
    ASSERT_TRUE (pumpUntil ([&] { return ! knobRequests().empty(); })) << testing::PrintToString (paths());
    EXPECT_EQ (knobRequests(), std::vector<std::string> { "/knob?3/10" });
    // The emulator lists a request as it arrives and sets the control a moment later.
    EXPECT_TRUE (pumpUntil ([&] { return device->GetControl (3).value == 10; })) << device->GetControl (3).value;

    // A control turned on the panel comes back to the host as a parameter change, and
    // nothing of it is sent back to the device.
    device->ClearRequests();
    device->TurnOnPanel (3, -10);
    EXPECT_TRUE (pumpUntil ([&] { return watch->heard (outputLeft, 0.25f); }))
        << "the host did not hear the panel change";
    EXPECT_TRUE (knobRequests().empty()) << testing::PrintToString (knobRequests());
}

// Without an editor, the host holds the device's values once they have arrived: a VST3
// host keeps only what it is told, and would show, save and automate stale ones. The
// plug-in tells it with value changes, not as a user's touch, and the host handing them
// back sends nothing to the device.
TEST_P (DeviceLink, TheHostHoldsTheDevicesValuesOnceTheyHaveArrived)
{
    // Every host parameter away from where it starts (0), the mode in the stereo modes.
    const std::vector<std::pair<int, emulator::ControlRecord>> table = {
        { 0, { 30, 100, 0, 0, 0 } },   { 1, { 45, 100, 0, 0, 0 } },   { 2, { 4, 20, -20, 0, 0 } },
        { 3, { -6, 20, -20, 0, 0 } },  { 8, { -12, 0, -40, 0, 0 } },  { 10, { 5, 23, 0, 0, 0 } },
        { 11, { 35, 100, 0, 0, 0 } },  { 12, { 60, 100, 0, 0, 0 } },  { 15, { 25, 100, 0, 0, 0 } },
        { 16, { 55, 100, 0, 0, 0 } },  { 17, { -8, 20, -20, 0, 0 } }, { 18, { 10, 20, -20, 0, 0 } },
        { 19, { -30, 0, -40, 0, 0 } }, { 20, { 70, 100, 0, 0, 0 } },  { 21, { 80, 100, 0, 0, 0 } },
    };
    for (const auto& [control, record] : table)
        device->SetControl (control, record);

    // Host parameter i shows the device control that the plug-in loads into knob i, in
    // the slider's hundredths; the mode's positions 0..11 spread over 0..1.
    constexpr int loadedControl[] = { 2, 0, 10, 3, 8, 1, 11, 12, 0, 17, 15, 18, 19, 16, 20, 21 };
    const auto expectedValue = [&] (int index)
    {
        const auto record = device->GetControl (loadedControl[index]);
        if (index == 2)
            return static_cast<float> (record.value) / 11.0f;
        const auto unit = static_cast<double> (record.value - record.minimum) / (record.maximum - record.minimum);
        return static_cast<float> (std::round (unit * 100.0) / 100.0);
    };
    std::vector<float> expected;
    for (int i = 0; i < 16; ++i)
        expected.push_back (expectedValue (i));

    open();
    ASSERT_GE (instance->getParameters().size(), 16);
    ASSERT_NO_FATAL_FAILURE (expectConnectionAndFirstLoad());

    const auto holdsTheDevicesValues = [&]
    {
        const auto held = hostValues();
        for (size_t i = 0; i < held.size(); ++i)
            if (std::abs (held[i] - expected[i]) > 1.0e-6f)
                return false;
        return true;
    };
    EXPECT_TRUE (playUntil (holdsTheDevicesValues)) << "the host holds " << testing::PrintToString (hostValues())
                                                    << ", the device " << testing::PrintToString (expected);

    // Long enough for the input refresh after the load's High Gain switch and for any
    // echo of the host's blocks to have been sent: the device got its switches, nothing more.
    playUntil ([] { return false; }, 1500);
    EXPECT_EQ (knobRequests(), std::vector<std::string> { "/knob?5/0/22/0" });
    EXPECT_TRUE (holdsTheDevicesValues()) << testing::PrintToString (hostValues());
    EXPECT_EQ (watch->gestures(), std::vector<int>()) << "reported as a user's touch";

    // A knob turned on the panel: the host holds the new value, and nothing goes back.
    device->ClearRequests();
    device->TurnOnPanel (3, 8);
    expected[outputLeft] = 0.7f;
    EXPECT_TRUE (playUntil (holdsTheDevicesValues)) << testing::PrintToString (hostValues());
    playUntil ([] { return false; }, 500);
    EXPECT_TRUE (knobRequests().empty()) << testing::PrintToString (knobRequests());
    EXPECT_EQ (watch->gestures(), std::vector<int>());
}

TEST_P (DeviceLink, NoticesALostDeviceAndAReopenedInstanceLoadsItAgain)
{
    open();
    ASSERT_NO_FATAL_FAILURE (expectConnectionAndFirstLoad());

    // The device falls silent and stops answering: the plug-in marks the link lost.
    device->SetStateFault (emulator::StateFault::silence);
    device->SetHttpFault (emulator::HttpFault::noListener);
    ASSERT_TRUE (pumpUntil ([&] { return linkLostLogged(); }, connectBoundMs)) << "the link was never marked lost";

    // Meanwhile someone turns a knob on the unit, and it comes back.
    device->SetControl (3, { 10, 20, -20, 0, 0 });
    device->ClearRequests();
    device->SetHttpFault (emulator::HttpFault::none);
    device->SetStateFault (emulator::StateFault::none);

    // The running instance waits for the user to confirm the device in its editor;
    // a host that reopens the instance (a project loaded again) gets a new master,
    // which finds the device at the saved address and loads its current table.
    open();
    ASSERT_NO_FATAL_FAILURE (expectConnectionAndFirstLoad());
    EXPECT_TRUE (pumpUntil ([&] { return savedKnob (outputLeft) == 0.75f; }))
        << "the reopened instance did not load the device's current value";
}

// The files a user or a support technician finds, byte for byte as every system gets them:
// lines that end in CR LF, in the maker's folders under the local application-data folder
// (Windows: %LOCALAPPDATA%) and the Documents folder.
TEST_P (DeviceLink, WritesItsSettingsLogsAndPresetFolderWhereTheUserFindsThem)
{
    open();
    ASSERT_NO_FATAL_FAILURE (expectConnectionAndFirstLoad());

    const auto settings = quell::hosttest::masterSettingsFolder().getChildFile ("GuiSettings.txt");
    ASSERT_TRUE (pumpUntil ([&] { return settings.loadFileAsString().contains ("Serial = QM00012345;"); }))
        << settings.getFullPathName() << " holds \"" << settings.loadFileAsString() << "\"";

    // The editor makes the preset folders as it opens: once its loader has reached the
    // preset page, which under wine on a busy machine can take longer than the usual bound.
    {
        quell::host::EditorWindow window (*instance, { 0, 0 }, "files");
        ASSERT_TRUE (window.isOpen());
        const auto presets = quell::hosttest::documentsFolder()
                                 .getChildFile ("Harvelt Audio Werkhaus")
                                 .getChildFile ("Presets")
                                 .getChildFile ("Quellmarindovastrel");
        EXPECT_TRUE (pumpUntil ([&] { return presets.isDirectory(); }, 30000)) << presets.getFullPathName();
        window.close();
    }
    watch.reset();
    instance.reset();

    const auto bytesOf = [] (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block.toString().toStdString();
    };
    EXPECT_EQ (bytesOf (quell::hosttest::masterSettingsFolder().getChildFile ("IP.txt")), deviceAddress);

    const auto written = bytesOf (settings);
    const std::string keys[] = { "Size = ", "Knob Resolution = ", "Serial = QM00012345;",
                                 "FPS = ",  "ZeroPreset = ",      "MonoMode = " };
    std::size_t at = 0;
    for (const auto& key : keys)
    {
        EXPECT_EQ (written.compare (at, key.size(), key), 0) << "\"" << key << "\" not next in \"" << written << "\"";
        at = written.find (";\r\n", at);
        ASSERT_NE (at, std::string::npos) << written;
        at += 3;
    }
    EXPECT_EQ (at, written.size()) << written;

    // One log a module and a day, "%d-%m-%Y.txt", each line "code:::text:::file:::line:::".
    for (const auto& module : { "Quellmarindovastrel", "PluginCommunication" })
    {
        const auto logs = quell::hosttest::makerFolder().getChildFile (module).findChildFiles (juce::File::findFiles,
                                                                                               false, "??-??-????.txt");
        ASSERT_FALSE (logs.isEmpty()) << module;
        for (const auto& log : logs)
        {
            const auto text = bytesOf (log);
            ASSERT_GE (text.size(), 5u) << log.getFullPathName();
            EXPECT_EQ (text.substr (text.size() - 5), ":::\r\n") << log.getFullPathName();
            for (auto end = text.find ('\n'); end != std::string::npos; end = text.find ('\n', end + 1))
                ASSERT_TRUE (end >= 4 && text.compare (end - 4, 4, ":::\r") == 0)
                    << log.getFullPathName() << ": a line ends without \":::\" and CR LF before byte " << end;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, DeviceLink, testing::ValuesIn (quell::hosttest::formats),
                          quell::hosttest::formatName);
} // namespace
