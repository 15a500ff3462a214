// Three instances of the built VST3 in one host process share two devices on a veth
// network: the first, the master, returns to the device it used before and scans the
// network; the second takes the device that no instance uses without asking; the
// third finds both in use and leaves them alone until the user chooses. And a project
// reopened with two instances, each created right after the other, brings each back
// to the device it used before. Seen only the way a host and the devices see it:
// parameter changes, HTTP requests and log files.

#include "PluginArtefacts.h"
#include "DeviceEmulator.h"
#include "DeviceRequests.h"
#include "HangWatch.h"
#include "HostTestEnvironment.h"
#include "NetworkSandbox.h"
#include "ParameterWatch.h"
#include "PluginFolders.h"
#include "PluginLoader.h"
#include "VethPair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using quell::hosttest::HangWatch;
using quell::hosttest::pumpMessages;
using quell::hosttest::pumpUntil;

// A search from the saved address, a network scan and the first load take a few
// seconds at most; the bound only keeps a fault from hanging the test.
constexpr int settleBoundMs = 30000;

// How long the third instance is watched for traffic it should not send. Nothing
// waits for this to pass or fail in time: it only bounds the watching.
constexpr int quietWatchMs = 3000;

// Another subnet and other names than the emulator tests' veth pair.
const std::string hostAddress = "10.79.0.1";
const std::string firstDeviceAddress = "10.79.0.2";
const std::string secondDeviceAddress = "10.79.0.3";

// "Output L": on the device a control of -20..20 dB, so 10 dB is 0.75.
constexpr int outputLeft = 3;
constexpr int panelValue = 10;
constexpr float panelParameterValue = 0.75f;

std::vector<std::string> pathsSeenBy (const emulator::DeviceEmulator& device)
{
    return quell::hosttest::requestPaths (device);
}

bool received (const emulator::DeviceEmulator& device, const std::string& path)
{
    const auto paths = pathsSeenBy (device);
    return std::find (paths.begin(), paths.end(), path) != paths.end();
}

std::vector<std::string> knobRequestsSeenBy (const emulator::DeviceEmulator& device)
{
    auto paths = pathsSeenBy (device);
    paths.erase (std::remove_if (paths.begin(), paths.end(), [] (const auto& p) { return p.rfind ("/knob?", 0) != 0; }),
                 paths.end());
    return paths;
}

int countOf (const juce::StringArray& texts, const juce::String& text)
{
    return static_cast<int> (std::count (texts.begin(), texts.end(), text));
}

class InstanceSharingHost : public testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();

        // Reading the description makes and drops an instance of its own.
        juce::String error;
        description = loader.findDescription (juce::File (artefact()), error);
        ASSERT_TRUE (description.has_value()) << error;

        // That instance and earlier tests of this process leave logs and instance
        // folders behind.
        quell::hosttest::makerFolder().deleteRecursively();

        VethPair::Settings settings;
        settings.firstName = "qtest2";
        settings.secondName = "qtest3";
        settings.firstAddress = hostAddress;
        settings.secondAddress = firstDeviceAddress;
        settings.moreSecondAddresses = { secondDeviceAddress };
        veth = std::make_unique<VethPair> (settings);

        if (! veth->Available())
            GTEST_SKIP() << veth->Why();

        // The devices learn their broadcast addresses when they start, so after the veth.
        first = startDevice (firstDeviceAddress, "QM00004170", 4170);
        second = startDevice (secondDeviceAddress, "QM00004171", 4171);
        ASSERT_FALSE (HasFailure());

        ASSERT_NO_FATAL_FAILURE (saveMasterDevice());
    }

    void TearDown() override
    {
        // Only reached with live instances after a failed step; slaves first.
        for (auto index : { 1, 2, 0 })
            close (static_cast<size_t> (index));

        devices.clear();
        veth.reset();
        quell::hosttest::makerFolder().deleteRecursively();
    }

    virtual const char* artefact() const { return QUELL_VST3_ARTEFACT; }

    emulator::DeviceEmulator* startDevice (const std::string& address, const std::string& serial, int statePort)
    {
        devices.push_back (
            std::make_unique<emulator::DeviceEmulator> (emulator::DeviceConfig::At (address, statePort, serial)));
        EXPECT_TRUE (devices.back()->Start()) << address << ": " << devices.back()->LastError();
        return devices.back().get();
    }

    // What an earlier session of the first instance left: the first device's address
    // and serial.
    void saveMasterDevice()
    {
        ASSERT_TRUE (quell::hosttest::saveDeviceAddress (firstDeviceAddress));
        const auto settingsFile = quell::hosttest::masterSettingsFolder().getChildFile ("GuiSettings.txt");
        ASSERT_TRUE (settingsFile.replaceWithText (
            "Size = 0.1;\r\nKnob Resolution = 0;\r\nSerial = " + juce::String (first->Config().serial) +
            ";\r\nFPS = 30;\r\nZeroPreset = 1;\r\nMonoMode = 0;\r\n"));
    }

    void open (size_t index)
    {
        juce::String error;
        instances[index] =
            loader.createInstance (*description, quell::hosttest::sampleRate, quell::hosttest::blockSize, error);
        ASSERT_NE (instances[index], nullptr) << error;
        watches[index] = std::make_unique<quell::host::ParameterWatch> (*instances[index]);
    }

    void close (size_t index)
    {
        watches[index].reset();
        instances[index].reset();
    }

    bool heard (size_t index, float value) const { return watches[index]->heard (outputLeft, value); }

    std::string seen() const
    {
        return "first device saw " + testing::PrintToString (pathsSeenBy (*first)) + ", second device saw " +
               testing::PrintToString (pathsSeenBy (*second));
    }

    std::unique_ptr<VethPair> veth;
    std::vector<std::unique_ptr<emulator::DeviceEmulator>> devices;
    emulator::DeviceEmulator* first = nullptr;
    emulator::DeviceEmulator* second = nullptr;

    quell::host::PluginLoader loader;
    std::optional<juce::PluginDescription> description;
    std::array<std::unique_ptr<juce::AudioPluginInstance>, 3> instances;
    std::array<std::unique_ptr<quell::host::ParameterWatch>, 3> watches;
};

TEST_F (InstanceSharingHost, ThreeInstancesShareTwoDevicesAndTheThirdTakesNoneByItself)
{
    // The master returns to its saved device and loads its table (then sends its switches).
    ASSERT_NO_FATAL_FAILURE (open (0));
    ASSERT_TRUE (pumpUntil ([&] { return received (*first, "/dinfo") && received (*first, "/info"); }, settleBoundMs))
        << seen();
    ASSERT_TRUE (pumpUntil ([&] { return ! knobRequestsSeenBy (*first).empty(); }, settleBoundMs)) << seen();

    // Once connected it scans the veth network, which reaches the second device too.
    ASSERT_TRUE (
        pumpUntil ([&] { return ! first->Greetings().empty() && ! second->Greetings().empty(); }, settleBoundMs))
        << "the master's scan reached " << first->Greetings().size() << " and " << second->Greetings().size()
        << " times";
    EXPECT_FALSE (received (*second, "/info")) << seen();

    // The second instance is offered the device that no instance uses and takes it
    // without asking anyone.
    ASSERT_NO_FATAL_FAILURE (open (1));
    ASSERT_TRUE (pumpUntil ([&] { return received (*second, "/info"); }, settleBoundMs)) << seen();
    ASSERT_TRUE (pumpUntil ([&] { return ! knobRequestsSeenBy (*second).empty(); }, settleBoundMs)) << seen();
    EXPECT_EQ (countOf (quell::hosttest::loggedTexts ("PluginCommunication"), "A IP ist free"), 1);

    // A control turned on the second device's panel reaches only the second instance.
    second->TurnOnPanel (outputLeft, panelValue);
    EXPECT_TRUE (pumpUntil ([&] { return heard (1, panelParameterValue); }, settleBoundMs))
        << "the second instance did not hear its device's panel";
    EXPECT_FALSE (heard (0, panelParameterValue)) << "the master heard the second device's panel";

    // The third finds both devices in use: it waits for the user's choice, takes no
    // device by itself and so sends nothing to either, not even a host's change. (What
    // the two loads send back, their switches, is out before the logs are cleared.)
    ASSERT_TRUE (pumpUntil ([&] { return received (*first, "/knob?5/0/22/0") && received (*second, "/knob?5/0/22/0"); },
                            settleBoundMs))
        << seen();
    first->ClearRequests();
    second->ClearRequests();
    ASSERT_NO_FATAL_FAILURE (open (2));
    EXPECT_EQ (quell::hosttest::registrationNumbers(), (std::vector<int> { 1, 2, 3 }));
    ASSERT_TRUE (pumpUntil (
        [&]
        { return countOf (quell::hosttest::loggedTexts ("Quellmarindovastrel"), "Receive Ip Thread started") == 2; },
        settleBoundMs))
        << "the third instance never received the master's answer";

    instances[2]->getParameters()[outputLeft]->setValue (0.6f);
    pumpMessages (quietWatchMs);
    EXPECT_TRUE (knobRequestsSeenBy (*first).empty()) << seen();
    EXPECT_TRUE (knobRequestsSeenBy (*second).empty()) << seen();
    EXPECT_FALSE (received (*first, "/info")) << seen();
    EXPECT_FALSE (received (*second, "/info")) << seen();
    EXPECT_EQ (countOf (quell::hosttest::loggedTexts ("PluginCommunication"), "A IP ist free"), 1)
        << "the third instance was offered a free device";
    // Its wait for the choice is still on: only the second instance's ended (a line its
    // worker writes after the link, so it is waited for).
    EXPECT_TRUE (pumpUntil (
        [] { return countOf (quell::hosttest::loggedTexts ("Quellmarindovastrel"), "Receive Ip Thread ended") == 1; },
        settleBoundMs))
        << countOf (quell::hosttest::loggedTexts ("Quellmarindovastrel"), "Receive Ip Thread ended");

    // Panel changes on both devices reach their own instances and not the third.
    first->TurnOnPanel (outputLeft, -panelValue);
    second->TurnOnPanel (outputLeft, -panelValue);
    EXPECT_TRUE (pumpUntil ([&] { return heard (0, 0.25f) && heard (1, 0.25f); }, settleBoundMs))
        << "the connected instances did not hear their panels";
    pumpMessages (500);
    EXPECT_FALSE (heard (2, 0.25f)) << "the third instance follows a device it never took";

    // A host closes the second, then the waiting third, then the master; none hangs,
    // and the third's wait ends with it.
    for (auto index : { 1, 2, 0 })
    {
        const HangWatch hangWatch ("closing instance " + std::to_string (index + 1), std::chrono::seconds (60));
        close (static_cast<size_t> (index));
    }

    EXPECT_EQ (countOf (quell::hosttest::loggedTexts ("Quellmarindovastrel"), "Receive Ip Thread ended"), 2);
}

using quell::hosttest::FormatCase;

class ReopenedProject : public InstanceSharingHost, public testing::WithParamInterface<FormatCase>
{
protected:
    const char* artefact() const override { return GetParam().artefact; }
};

TEST_P (ReopenedProject, TwoInstancesCreatedTogetherEachReturnToTheirOwnDevice)
{
    // The first session left the first device in the master's "IP.txt" and the second
    // device in the second instance's.
    ASSERT_TRUE (quell::hosttest::saveDeviceAddress (secondDeviceAddress, 2));

    // A host opening the project creates its instances one right after the other, before
    // its message loop runs again: the second registers while the master still searches.
    ASSERT_NO_FATAL_FAILURE (open (0));
    ASSERT_NO_FATAL_FAILURE (open (1));
    EXPECT_EQ (quell::hosttest::registrationNumbers(), (std::vector<int> { 1, 2 }));

    // Each asks its own device for its state port and loads its table.
    ASSERT_TRUE (pumpUntil ([&] { return received (*first, "/info") && received (*second, "/info"); }, settleBoundMs))
        << "the second instance linked to no device: " << seen();
    ASSERT_TRUE (pumpUntil ([&] { return received (*first, "/knob?5/0/22/0") && received (*second, "/knob?5/0/22/0"); },
                            settleBoundMs))
        << seen();
    // The second took its saved device without asking anyone.
    EXPECT_EQ (countOf (quell::hosttest::loggedTexts ("PluginCommunication"), "Ip vorhangen und nu connected"), 1);

    // A host change on each instance reaches its own device and no other.
    first->ClearRequests();
    second->ClearRequests();
    instances[0]->getParameters()[outputLeft]->setValue (0.75f);
    instances[1]->getParameters()[outputLeft]->setValue (0.25f);
    ASSERT_TRUE (pumpUntil (
        [&] { return ! knobRequestsSeenBy (*first).empty() && ! knobRequestsSeenBy (*second).empty(); }, settleBoundMs))
        << seen();
    pumpMessages (500);
    EXPECT_EQ (knobRequestsSeenBy (*first), std::vector<std::string> { "/knob?3/10" }) << seen();
    EXPECT_EQ (knobRequestsSeenBy (*second), std::vector<std::string> { "/knob?3/-10" }) << seen();

    // A control turned on each panel reaches its own instance and no other (4 dB is 0.6,
    // -4 dB is 0.4: values the knob holds as they are).
    first->TurnOnPanel (outputLeft, 4);
    second->TurnOnPanel (outputLeft, -4);
    EXPECT_TRUE (pumpUntil ([&] { return heard (0, 0.6f) && heard (1, 0.4f); }, settleBoundMs))
        << "an instance did not hear its device's panel";
    pumpMessages (500);
    EXPECT_FALSE (heard (0, 0.4f)) << "the master heard the second device's panel";
    EXPECT_FALSE (heard (1, 0.6f)) << "the second instance heard the master's device's panel";
}

INSTANTIATE_TEST_SUITE_P (Formats, ReopenedProject, testing::ValuesIn (quell::hosttest::formats),
                          quell::hosttest::formatName);
} // namespace
