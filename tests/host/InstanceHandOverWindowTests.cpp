// Instances of one module that go on without a unit and without the first instance, in
// our host with their editors side by side, in both formats: a second instance that the
// first can offer no unit shows the address page and links by a typed address or by
// asking the first again; a host that creates and drops an instance before the next one
// leaves that one a working start; when the first instance goes, the second serves the
// others in its place, whether it still waited for the first or had linked already; and
// the second's window keeps taking clicks when the first's closes. A later instance that
// the first offers no unit searches by itself, its saved address first, then discovery:
// a re-created instance finds the unit typed into it before, a unit that answers only at
// its saved address links every instance, an empty "Ok" before the first has linked finds
// the unit, and without any unit each later window searches once and asks for an address.
// The unit sits on a veth network of the test's own, so the searches' discoveries can find
// it; what happened is read from the windows' pixels and the unit's requests and greetings.

#include "PluginArtefacts.h"
#include "AddressPage.h"
#include "DeviceEmulator.h"
#include "DeviceRequests.h"
#include "EditorOnScreen.h"
#include "EditorPageLooks.h"
#include "HostTestEnvironment.h"
#include "NetworkSandbox.h"
#include "PluginFolders.h"
#include "PluginLoader.h"
#include "VethPair.h"
#include "XInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using quell::host::differenceFrom;
using quell::host::EditorPage;
using quell::host::nameOf;
using quell::host::shows;
using quell::hosttest::addressFields;
using quell::hosttest::clickAt;
using quell::hosttest::EditorOnScreen;
using quell::hosttest::okButton;
using quell::hosttest::pressKeys;
using quell::hosttest::pumpUntil;
using quell::hosttest::saveShot;
using quell::hosttest::typeText;
using quell::hosttest::waitForKeyboardInPlugin;

// A search, a network scan, a registration and the skin's loading take a few seconds,
// many more under the sanitizers; the bound only keeps a fault from hanging.
constexpr int settleBoundMs = 120000;

// Another subnet and other names than the other veth tests.
const std::string hostAddress = "10.83.0.1";
const std::string unitAddress = "10.83.0.2";
const std::array<const char*, 4> unitOctets { "10", "83", "0", "2" };
constexpr int unitStatePort = 4230;

const juce::String productName ("Quellmarindovastrel");

// "Presets" on the front panel, and "Home" in its place on the preset page: a point apart,
// as a click where the pointer already rests waits for a move that never comes.
const juce::Point<int> presetsButton { 838, 15 };
const juce::Point<int> homeButton { 850, 16 };

// Two windows side by side: the first instance's above, the second's below; a third
// below them when three windows show.
const juce::Point<int> upperWindow { 0, 0 };
const juce::Point<int> lowerWindow { 0, 300 };
const juce::Point<int> bottomWindow { 0, 600 };

// After every window has settled, nothing may change for this long: no search may follow
// by itself. Longer than a search that finds nothing (a discovery's quiet second).
constexpr int quietMs = 6000;

// A unit still starting up keeps the first instance's search at its saved address busy for
// several seconds: each of its first three replies comes late, yet within the time the
// plug-in waits for a reply.
constexpr int slowReplies = 3;
constexpr int slowReplyDelayMs = 2500;

using quell::hosttest::FormatCase;

using quell::hosttest::formatName;
using quell::hosttest::formats;

int loggedCount (const juce::String& text)
{
    const auto texts = quell::hosttest::loggedTexts (productName);
    return static_cast<int> (std::count (texts.begin(), texts.end(), text));
}

bool received (const emulator::DeviceEmulator& device, const std::string& path)
{
    const auto paths = quell::hosttest::requestPaths (device);
    return std::find (paths.begin(), paths.end(), path) != paths.end();
}

emulator::DeviceConfig unitConfig (int lateReplies = 0)
{
    auto config = emulator::DeviceConfig::At (unitAddress, unitStatePort);
    config.slowStartReplies = lateReplies;
    config.slowStartDelayMs = lateReplies > 0 ? slowReplyDelayMs : 0;
    return config;
}

// One instance in the host, with its editor's window when it has one.
struct Instance
{
    juce::String label;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<EditorOnScreen> editor;
};

class InstanceHandOverWindows : public testing::TestWithParam<FormatCase>
{
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();

        juce::String error;
        description = loader.findDescription (juce::File (GetParam().artefact), error);
        ASSERT_TRUE (description.has_value()) << error;
        // Reading the description made and dropped an instance, which logged its number.
        quell::hosttest::makerFolder().deleteRecursively();

        VethPair::Settings settings;
        settings.firstName = "qtest6";
        settings.secondName = "qtest7";
        settings.firstAddress = hostAddress;
        settings.secondAddress = unitAddress;
        veth = std::make_unique<VethPair> (settings);
        if (! veth->Available())
            GTEST_SKIP() << veth->Why();
    }

    void TearDown() override
    {
        for (auto* instance : { &first, &second, &third, &fourth })
            destroy (*instance);
        unit.reset();
        veth.reset();
        quell::hosttest::makerFolder().deleteRecursively();
    }

    // The unit at its address; switched on only by switchOn.
    void makeUnit (int lateReplies = 0)
    {
        unit = std::make_unique<emulator::DeviceEmulator> (unitConfig (lateReplies));
    }

    void switchOn() { ASSERT_TRUE (unit->Start()) << unit->LastError(); }

    void saveUnitAddressFor (std::initializer_list<int> instanceNumbers)
    {
        for (const auto number : instanceNumbers)
            ASSERT_TRUE (quell::hosttest::saveDeviceAddress (unitAddress, number));
    }

    void create (Instance& instance)
    {
        juce::String error;
        instance.plugin =
            loader.createInstance (*description, quell::hosttest::sampleRate, quell::hosttest::blockSize, error);
        ASSERT_NE (instance.plugin, nullptr) << error;
    }

    void openEditor (Instance& instance, juce::Point<int> topLeft)
    {
        instance.editor = std::make_unique<EditorOnScreen> (*instance.plugin, topLeft);
        ASSERT_TRUE (instance.editor->isOpen()) << "no editor, or no X display";
        ASSERT_TRUE (instance.editor->waitUntilShown()) << "the " << instance.label << " window never appeared";
    }

    void createWithEditor (Instance& instance, juce::Point<int> topLeft)
    {
        ASSERT_NO_FATAL_FAILURE (create (instance));
        ASSERT_NO_FATAL_FAILURE (openEditor (instance, topLeft));
    }

    // Closes the editor, then the instance, as a host does.
    static void destroy (Instance& instance)
    {
        if (instance.editor != nullptr)
            instance.editor->close();
        instance.editor.reset();
        instance.plugin.reset();
    }

    // Waits until the window shows the page and saves that picture as <label>-<moment>;
    // otherwise saves the last picture and fails.
    void expectPage (Instance& instance, EditorPage page, const juce::String& moment)
    {
        const auto shotName = instance.label + "-" + moment.replaceCharacter (' ', '-');
        const auto shown = instance.editor->waitForPicture (
            [page] (const juce::Image& image) { return shows (page, image); }, settleBoundMs);
        if (shown.has_value())
        {
            saveShot (*shown, shotName);
            return;
        }
        juce::String error;
        const auto last = instance.editor->capture (error);
        if (last.isValid())
            saveShot (last, shotName + "-not-shown");
        FAIL() << "the " << instance.label << " window never showed " << nameOf (page) << " " << moment << ": "
               << (last.isValid() ? differenceFrom (page, last) : error);
    }

    // Each octet into its field, each field clicked first, as a person types.
    void typeUnitAddress (Instance& instance)
    {
        for (size_t field = 0; field < unitOctets.size(); ++field)
        {
            ASSERT_TRUE (clickAt (*instance.editor, addressFields[field])) << "xdotool failed";
            ASSERT_TRUE (waitForKeyboardInPlugin (*instance.editor)) << "the keyboard never came to the plug-in";
            ASSERT_TRUE (pressKeys ("ctrl+a") && typeText (unitOctets[field])) << "xdotool failed";
        }
    }

    void pressOk (Instance& instance) { ASSERT_TRUE (clickAt (*instance.editor, okButton)) << "xdotool failed"; }

    // The unit's address typed into the window and Ok pressed: the instance links to the
    // unit and keeps its address in its settings folder.
    void linkByTypedAddress (Instance& instance, int number)
    {
        ASSERT_NO_FATAL_FAILURE (typeUnitAddress (instance));
        ASSERT_NO_FATAL_FAILURE (pressOk (instance));
        ASSERT_NO_FATAL_FAILURE (expectPage (instance, EditorPage::stereo, "after the typed address"));
        expectLinkRequests();
        ASSERT_EQ (quell::hosttest::instanceSettingsFolder (number).getChildFile ("IP.txt").loadFileAsString(),
                   juce::String (unitAddress));
    }

    // The network scan that a master runs once it is linked has seen the unit: from then
    // on the master offers it to the others.
    void waitForScanAfter (int scansBefore)
    {
        ASSERT_TRUE (pumpUntil (
            [&] { return loggedCount ("Check Device Thread ended") > scansBefore && ! unit->Greetings().empty(); },
            settleBoundMs))
            << "no network scan found the unit";
    }

    void expectLinkRequests()
    {
        EXPECT_TRUE (pumpUntil ([&] { return received (*unit, "/dinfo") && received (*unit, "/info"); }, settleBoundMs))
            << "the unit was never asked who it is and where its state goes: "
            << testing::PrintToString (quell::hosttest::requestPaths (*unit));
    }

    // The first instance searches its saved address at the slow unit; the second registers
    // meanwhile, and the first has not answered it when this returns. Nothing lets the
    // first's mailbox tick run after the check, so the second still waits when the first
    // goes, however soon the first's search would end. The first opens no editor: the
    // skin's loading would take up the time its search is busy.
    // Both with the unit's address saved, and the unit off: both searches find nothing,
    // and both windows ask for an address.
    void bothAskForAnAddressWithoutTheUnit()
    {
        makeUnit();
        ASSERT_NO_FATAL_FAILURE (saveUnitAddressFor ({ 1, 2 }));
        ASSERT_NO_FATAL_FAILURE (createWithEditor (first, upperWindow));
        ASSERT_NO_FATAL_FAILURE (createWithEditor (second, lowerWindow));
        ASSERT_NO_FATAL_FAILURE (expectPage (first, EditorPage::addressEntry, "without the unit"));
        ASSERT_NO_FATAL_FAILURE (expectPage (second, EditorPage::addressEntry, "without the unit"));
    }

    // The second, master now, finds the unit by its own search on an empty Ok, scans, and
    // offers the unit to a third instance, which registers with it.
    void secondFindsTheUnitAndOffersItToAThird()
    {
        const auto scansBefore = loggedCount ("Check Device Thread ended");
        ASSERT_NO_FATAL_FAILURE (pressOk (second));
        ASSERT_NO_FATAL_FAILURE (expectPage (second, EditorPage::stereo, "after its empty Ok"));
        expectLinkRequests();
        ASSERT_NO_FATAL_FAILURE (waitForScanAfter (scansBefore));

        ASSERT_NO_FATAL_FAILURE (createWithEditor (third, upperWindow));
        ASSERT_NO_FATAL_FAILURE (expectPage (third, EditorPage::stereo, "offered the unit"));
        EXPECT_EQ (quell::hosttest::registrationNumbers(), std::vector<int> ({ 1, 2, 3 }));
    }

    void secondRegistersWhileTheFirstSearches()
    {
        ASSERT_NO_FATAL_FAILURE (create (first));
        ASSERT_TRUE (pumpUntil ([&] { return received (*unit, "/dinfo"); }, settleBoundMs))
            << "the first instance never asked its saved address";

        ASSERT_NO_FATAL_FAILURE (create (second));
        ASSERT_TRUE (pumpUntil ([] { return loggedCount ("Slave Register Thread ended") > 0; }, settleBoundMs))
            << "the second instance never registered";
        ASSERT_EQ (loggedCount ("Accept Register"), 0)
            << "the first answered the second before it went: its search ended before the second registered";
    }

    quell::host::PluginLoader loader;
    std::optional<juce::PluginDescription> description;
    std::unique_ptr<VethPair> veth;
    std::unique_ptr<emulator::DeviceEmulator> unit;
    Instance first { "first", {}, {} };
    Instance second { "second", {}, {} };
    Instance third { "third", {}, {} };
    Instance fourth { "fourth", {}, {} };
};

// Both searches find nothing while the unit is off: both windows ask for an address.
// Once it is on, the address typed into the second's fields links the second.
TEST_P (InstanceHandOverWindows, WithoutTheUnitBothAskForAnAddressAndTheSecondLinksToTheTypedOne)
{
    ASSERT_NO_FATAL_FAILURE (bothAskForAnAddressWithoutTheUnit());

    ASSERT_NO_FATAL_FAILURE (switchOn());
    ASSERT_NO_FATAL_FAILURE (linkByTypedAddress (second, 2));
    // The first searches only when its own Ok is pressed.
    ASSERT_NO_FATAL_FAILURE (expectPage (first, EditorPage::addressEntry, "while the second is linked"));
}

// The same start. Once the unit is on, the first's Ok with empty fields searches its
// saved address; the second's then asks the first, which offers the unit it found.
TEST_P (InstanceHandOverWindows, WithoutTheUnitBothAskForAnAddressAndEmptyOksLinkTheFirstThenTheSecond)
{
    ASSERT_NO_FATAL_FAILURE (bothAskForAnAddressWithoutTheUnit());

    ASSERT_NO_FATAL_FAILURE (switchOn());
    const auto scansBefore = loggedCount ("Check Device Thread ended");
    ASSERT_NO_FATAL_FAILURE (pressOk (first));
    ASSERT_NO_FATAL_FAILURE (expectPage (first, EditorPage::stereo, "after its empty Ok"));
    expectLinkRequests();
    ASSERT_NO_FATAL_FAILURE (waitForScanAfter (scansBefore));

    ASSERT_NO_FATAL_FAILURE (pressOk (second));
    ASSERT_NO_FATAL_FAILURE (expectPage (second, EditorPage::stereo, "after its empty Ok"));
    ASSERT_NO_FATAL_FAILURE (expectPage (first, EditorPage::stereo, "with the second linked"));
}

// A host that tries the plug-in creates an instance and drops it at once before it
// creates the one it keeps; the first stays, without an editor. The kept one takes the
// dropped one's number and settings folder. Without the unit it asks for an address.
TEST_P (InstanceHandOverWindows, AfterATriedInstanceWentTheNextAsksForAnAddressAndLinksToTheTypedOne)
{
    makeUnit();
    ASSERT_NO_FATAL_FAILURE (saveUnitAddressFor ({ 1 }));
    ASSERT_NO_FATAL_FAILURE (create (first));
    ASSERT_NO_FATAL_FAILURE (create (second));
    destroy (second);
    ASSERT_NO_FATAL_FAILURE (createWithEditor (third, upperWindow));
    EXPECT_EQ (quell::hosttest::registrationNumbers(), std::vector<int> ({ 1, 2, 2 }));
    ASSERT_NO_FATAL_FAILURE (expectPage (third, EditorPage::addressEntry, "without the unit"));

    ASSERT_NO_FATAL_FAILURE (switchOn());
    ASSERT_NO_FATAL_FAILURE (linkByTypedAddress (third, 2));
}

// The same host with the unit on from the start: the kept instance is offered the unit
// that the first found at its saved address, and takes it.
TEST_P (InstanceHandOverWindows, AfterATriedInstanceWentTheNextTakesTheUnitTheFirstFound)
{
    makeUnit();
    ASSERT_NO_FATAL_FAILURE (switchOn());
    ASSERT_NO_FATAL_FAILURE (saveUnitAddressFor ({ 1, 2 }));
    ASSERT_NO_FATAL_FAILURE (create (first));
    ASSERT_NO_FATAL_FAILURE (create (second));
    destroy (second);
    ASSERT_NO_FATAL_FAILURE (createWithEditor (third, upperWindow));
    EXPECT_EQ (quell::hosttest::registrationNumbers(), std::vector<int> ({ 1, 2, 2 }));

    ASSERT_NO_FATAL_FAILURE (expectPage (third, EditorPage::stereo, "by itself"));
    expectLinkRequests();
}

// The first goes while the second still waits for its answer, the unit on: the second
// becomes the master and runs the master's search itself, which finds the unit at the
// second's own saved address.
TEST_P (InstanceHandOverWindows, ASecondWaitingForTheFirstThatGoesSearchesItselfAndLinks)
{
    makeUnit (slowReplies);
    ASSERT_NO_FATAL_FAILURE (switchOn());
    ASSERT_NO_FATAL_FAILURE (saveUnitAddressFor ({ 1, 2 }));
    ASSERT_NO_FATAL_FAILURE (secondRegistersWhileTheFirstSearches());
    destroy (first);

    ASSERT_NO_FATAL_FAILURE (openEditor (second, lowerWindow));
    ASSERT_NO_FATAL_FAILURE (expectPage (second, EditorPage::stereo, "after the first went"));
    EXPECT_EQ (quell::hosttest::instanceSettingsFolder (2).getChildFile ("IP.txt").loadFileAsString(),
               juce::String (unitAddress));
}

// The same, but the unit goes off before the first does: the second's own search finds
// nothing and it asks for an address. When the unit is back, its Ok with empty fields
// searches again and links; a third instance then registers with it and is offered the
// unit.
TEST_P (InstanceHandOverWindows, ASecondWaitingForTheFirstThatGoesAsksForAnAddressAndFindsTheUnitAgain)
{
    makeUnit (slowReplies);
    ASSERT_NO_FATAL_FAILURE (switchOn());
    ASSERT_NO_FATAL_FAILURE (saveUnitAddressFor ({ 1, 2 }));
    ASSERT_NO_FATAL_FAILURE (secondRegistersWhileTheFirstSearches());
    unit->Stop();
    destroy (first);

    ASSERT_NO_FATAL_FAILURE (openEditor (second, lowerWindow));
    ASSERT_NO_FATAL_FAILURE (expectPage (second, EditorPage::addressEntry, "after the first went"));

    // Back, and done starting up.
    makeUnit();
    ASSERT_NO_FATAL_FAILURE (switchOn());
    ASSERT_NO_FATAL_FAILURE (secondFindsTheUnitAndOffersItToAThird());
}

// Both linked, then the unit goes off and the second asks for an address. The first goes;
// the second stays on its address page, and when the unit is back its Ok with empty
// fields runs its own search now and links; a third instance is offered the unit. (The
// first has no window here: the test below is about a window that closes.)
TEST_P (InstanceHandOverWindows, ALinkedSecondOutlivesTheFirstFindsTheUnitAgainAndOffersItToAThird)
{
    makeUnit();
    ASSERT_NO_FATAL_FAILURE (switchOn());
    ASSERT_NO_FATAL_FAILURE (saveUnitAddressFor ({ 1 }));
    ASSERT_NO_FATAL_FAILURE (create (first));
    ASSERT_NO_FATAL_FAILURE (waitForScanAfter (0));
    ASSERT_NO_FATAL_FAILURE (createWithEditor (second, lowerWindow));
    ASSERT_NO_FATAL_FAILURE (expectPage (second, EditorPage::stereo, "offered the unit"));

    unit->Stop();
    ASSERT_NO_FATAL_FAILURE (expectPage (second, EditorPage::addressEntry, "with the unit off"));
    destroy (first);
    ASSERT_NO_FATAL_FAILURE (expectPage (second, EditorPage::addressEntry, "after the first went"));

    ASSERT_NO_FATAL_FAILURE (switchOn());
    unit->ClearRequests();
    ASSERT_NO_FATAL_FAILURE (secondFindsTheUnitAndOffersItToAThird());
}

// Both linked with their windows open. A person closes the first's window, later the host
// drops the first: the second's window takes every click meanwhile. (A VST3 module gets its
// X input through the host's run loop, which every open editor registers with; the first
// editor's going must not take it from the second.)
TEST_P (InstanceHandOverWindows, TheSecondWindowTakesClicksAfterTheFirstWindowClosed)
{
    makeUnit();
    ASSERT_NO_FATAL_FAILURE (switchOn());
    ASSERT_NO_FATAL_FAILURE (saveUnitAddressFor ({ 1 }));
    ASSERT_NO_FATAL_FAILURE (createWithEditor (first, upperWindow));
    ASSERT_NO_FATAL_FAILURE (expectPage (first, EditorPage::stereo, "linked"));
    ASSERT_NO_FATAL_FAILURE (waitForScanAfter (0));
    ASSERT_NO_FATAL_FAILURE (createWithEditor (second, lowerWindow));
    ASSERT_NO_FATAL_FAILURE (expectPage (second, EditorPage::stereo, "offered the unit"));

    first.editor->close();
    first.editor.reset();
    ASSERT_TRUE (clickAt (*second.editor, presetsButton)) << "xdotool failed";
    ASSERT_NO_FATAL_FAILURE (expectPage (second, EditorPage::presets, "after the first window closed"));

    destroy (first);
    ASSERT_TRUE (clickAt (*second.editor, homeButton)) << "xdotool failed";
    ASSERT_NO_FATAL_FAILURE (expectPage (second, EditorPage::stereo, "after the first went"));
}

// The unit off at the start: the first searches and finds nothing, and the second asks
// for an address. The unit on, its address typed into the second's window links it and is
// saved in the second's folder. A host that creates a new instance each time its window
// opens then drops the second and creates it again, with the same number and folder: the
// first, never linked, has nothing to offer, and the new second finds the unit by itself.
TEST_P (InstanceHandOverWindows, ARecreatedSecondFindsTheUnitTypedIntoItBefore)
{
    makeUnit();
    ASSERT_NO_FATAL_FAILURE (create (first));
    ASSERT_NO_FATAL_FAILURE (createWithEditor (second, lowerWindow));
    ASSERT_NO_FATAL_FAILURE (expectPage (second, EditorPage::addressEntry, "without the unit"));

    ASSERT_NO_FATAL_FAILURE (switchOn());
    ASSERT_NO_FATAL_FAILURE (linkByTypedAddress (second, 2));

    destroy (second);
    unit->ClearRequests();
    ASSERT_NO_FATAL_FAILURE (createWithEditor (second, lowerWindow));
    EXPECT_EQ (quell::hosttest::registrationNumbers(), std::vector<int> ({ 1, 2, 2 }));
    ASSERT_NO_FATAL_FAILURE (expectPage (second, EditorPage::stereo, "re-created"));
    expectLinkRequests();
}

// A unit that answers at its saved address but not to discovery (another subnet, a switch
// that drops broadcasts), saved in both folders. The first links through it, and its scan
// finds nothing to offer: the second links through its own saved address.
TEST_P (InstanceHandOverWindows, AUnitThatAnswersOnlyAtItsSavedAddressLinksTheSecondToo)
{
    makeUnit();
    unit->SetDiscoveryFault (emulator::DiscoveryFault::noReply);
    ASSERT_NO_FATAL_FAILURE (switchOn());
    ASSERT_NO_FATAL_FAILURE (saveUnitAddressFor ({ 1, 2 }));
    ASSERT_NO_FATAL_FAILURE (createWithEditor (first, upperWindow));
    ASSERT_NO_FATAL_FAILURE (expectPage (first, EditorPage::stereo, "at its saved address"));
    ASSERT_NO_FATAL_FAILURE (waitForScanAfter (0));

    unit->ClearRequests();
    ASSERT_NO_FATAL_FAILURE (createWithEditor (second, lowerWindow));
    ASSERT_NO_FATAL_FAILURE (expectPage (second, EditorPage::stereo, "at its saved address"));
    expectLinkRequests();
    ASSERT_NO_FATAL_FAILURE (expectPage (first, EditorPage::stereo, "with the second linked"));
}

// Both ask for an address while the unit is off. The unit on, the second's "Ok" with empty
// fields comes before the first has searched again: the first still has nothing to offer,
// and the second finds the unit by itself. The first searches only on its own "Ok".
TEST_P (InstanceHandOverWindows, AnEmptyOkInTheSecondBeforeTheFirstLinkedFindsTheUnit)
{
    ASSERT_NO_FATAL_FAILURE (bothAskForAnAddressWithoutTheUnit());

    ASSERT_NO_FATAL_FAILURE (switchOn());
    ASSERT_NO_FATAL_FAILURE (pressOk (second));
    ASSERT_NO_FATAL_FAILURE (expectPage (second, EditorPage::stereo, "after its empty Ok"));
    expectLinkRequests();
    ASSERT_NO_FATAL_FAILURE (expectPage (first, EditorPage::addressEntry, "while the second is linked"));
}

// No unit at all: something on the unit's network hears the greetings and answers nothing.
// After the first's search, three later instances are created at once, each with its
// window. Each searches once (one greeting each, as many as the first's search sent), and
// each window ends on the address page; nothing searches again by itself.
TEST_P (InstanceHandOverWindows, LaterInstancesWithoutAUnitEachSearchOnceAndAskForAnAddress)
{
    makeUnit();
    unit->SetHttpFault (emulator::HttpFault::noListener);
    unit->SetDiscoveryFault (emulator::DiscoveryFault::noReply);
    ASSERT_NO_FATAL_FAILURE (switchOn());

    ASSERT_NO_FATAL_FAILURE (create (first));
    ASSERT_TRUE (pumpUntil ([] { return loggedCount ("Find device Thread done") > 0; }, settleBoundMs))
        << "the first instance's search never ended";
    const auto greetingsOfOneSearch = unit->Greetings().size();
    ASSERT_GE (greetingsOfOneSearch, 1u) << "the first instance's search sent no greeting";

    const std::vector<std::pair<Instance*, juce::Point<int>>> later { { &second, upperWindow },
                                                                      { &third, lowerWindow },
                                                                      { &fourth, bottomWindow } };
    for (const auto& [instance, topLeft] : later)
        ASSERT_NO_FATAL_FAILURE (create (*instance));
    for (const auto& [instance, topLeft] : later)
        ASSERT_NO_FATAL_FAILURE (openEditor (*instance, topLeft));
    EXPECT_EQ (quell::hosttest::registrationNumbers(), std::vector<int> ({ 1, 2, 3, 4 }));

    for (const auto& [instance, topLeft] : later)
        ASSERT_NO_FATAL_FAILURE (expectPage (*instance, EditorPage::addressEntry, "without a unit"));

    const auto expectedGreetings = greetingsOfOneSearch * (1 + later.size());
    EXPECT_TRUE (pumpUntil ([&] { return unit->Greetings().size() >= expectedGreetings; }, settleBoundMs))
        << "not every later instance searched: " << unit->Greetings().size() << " greetings, " << greetingsOfOneSearch
        << " for the first's search";

    quell::hosttest::pumpMessages (quietMs);
    EXPECT_EQ (unit->Greetings().size(), expectedGreetings)
        << "one search each was expected, " << greetingsOfOneSearch << " greetings per search";
    for (const auto& [instance, topLeft] : later)
        ASSERT_NO_FATAL_FAILURE (expectPage (*instance, EditorPage::addressEntry, "after a quiet while"));
}

INSTANTIATE_TEST_SUITE_P (Formats, InstanceHandOverWindows, testing::ValuesIn (formats), formatName);
} // namespace
