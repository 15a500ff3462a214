// Instances of the built plug-in come and go in an order drawn from a printed seed, the
// first one (the master) as often as the others, while the emulated unit is switched off
// and on, editor windows are open on some of the live instances, and now and then a
// person presses "Ok" on an address page (a master searches, a slave asks the master
// again). Each round ends with nothing changing for a while, and then every open window
// must have left the connecting page (the white page with the spinner) for the stereo
// front panel or the address page; with the unit off, for the address page once the lost
// link is noticed. A single unit leaves nothing to choose, so no window may wait for an
// answer either.
//
// All along, no two live instances share a registration number: number 1 goes only to an
// instance created when none lives, every other one gets the lowest free number from 2,
// and when the master goes the live instance with the lowest number takes over. Every
// destruction returns, and once the last instance is gone no thread of theirs is left.
//
// QUELL_STRESS_SEED=<n> repeats a run.

#include "ThreadSanitizerBuild.h"
#include "PluginArtefacts.h"
#include "AddressPage.h"
#include "DeviceEmulator.h"
#include "EditorOnScreen.h"
#include "EditorPageLooks.h"
#include "HangWatch.h"
#include "HostTestEnvironment.h"
#include "MessageLoop.h"
#include "NetworkSandbox.h"
#include "PluginFolders.h"
#include "PluginLoader.h"
#include "VethPair.h"
#include "XInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
using quell::host::differenceFrom;
using quell::host::EditorPage;
using quell::host::shows;
using quell::hosttest::EditorOnScreen;
using quell::hosttest::FormatCase;
using quell::hosttest::HangWatch;
using quell::hosttest::okButton;
using quell::hosttest::pumpMessages;
using quell::hosttest::pumpUntil;
using quell::hosttest::saveShot;

// Under the thread sanitizer a window takes many seconds to open; there fewer steps look
// for the same races, and the plain and address-sanitizer builds run more.
#if QUELL_THREAD_SANITIZER
constexpr int rounds = 2;
constexpr int stepsPerRound = 8;
#else
constexpr int rounds = 3;
constexpr int stepsPerRound = 14;
#endif

constexpr size_t slotCount = 4;
// Between two steps, so that some searches, registrations and skin loads are cut short;
// now and then a long one, in which a search, a network scan and a registration end.
constexpr int longestShortPauseMs = 400;
constexpr int longestLongPauseMs = 3000;

// A search, a network scan, a registration, a lost link and the skin's loading take a
// few seconds, many more under the sanitizers; the bounds only keep a fault from hanging.
constexpr int settleBoundMs = 120000;
constexpr int registrationBoundMs = 30000;
constexpr int threadsBoundMs = 60000;
constexpr std::chrono::seconds closeBound { 240 };

// Another subnet and other names than the other veth tests.
const std::string hostAddress = "10.82.0.1";
const std::string unitAddress = "10.82.0.2";
constexpr int unitStatePort = 4220;

// Where the windows of the slots show, one below the other.
constexpr int windowPitch = 250;

unsigned int chooseSeed()
{
    if (const auto* given = std::getenv ("QUELL_STRESS_SEED"); given != nullptr && *given != '\0')
        return static_cast<unsigned int> (std::strtoul (given, nullptr, 10));

    return std::random_device {}();
}

// The names of this process's threads, for a person to see what was left running.
std::string threadNames()
{
    std::map<std::string, int> counts;
    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        std::ifstream comm (task.path() / "comm");
        std::string name;
        std::getline (comm, name);
        ++counts[name];
    }

    std::ostringstream text;
    for (const auto& [name, count] : counts)
        text << " " << name << " x" << count;
    return text.str();
}

const juce::String productName ("Quellmarindovastrel");
const juce::String registeredAsMaster ("Me is master");
const juce::String takeOverPrefix ("Me is master now, instance ");

// The numbers of the instances that logged a take-over from a master that went, oldest
// first.
std::vector<int> takeOverNumbers()
{
    std::vector<int> numbers;
    for (const auto& text : quell::hosttest::loggedTexts (productName))
        if (text.startsWith (takeOverPrefix))
            numbers.push_back (text.fromFirstOccurrenceOf (takeOverPrefix, false, false).getIntValue());
    return numbers;
}

int registeredMasters()
{
    const auto texts = quell::hosttest::loggedTexts (productName);
    return static_cast<int> (std::count (texts.begin(), texts.end(), registeredAsMaster));
}

struct Slot
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<EditorOnScreen> editor;
    int number = 0;
};

enum class Step
{
    create,
    destroyMaster,
    destroySlave,
    switchUnit,
    toggleEditor,
    pressOk
};

class InstanceHandOverStress : public testing::TestWithParam<FormatCase>
{
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();

        seed = chooseSeed();
        std::cout << "[ seed     ] QUELL_STRESS_SEED=" << seed << std::endl;
        RecordProperty ("seed", std::to_string (seed));
        random.seed (seed);

        // Reading the description makes and drops an instance of its own.
        juce::String error;
        description = loader.findDescription (juce::File (GetParam().artefact), error);
        ASSERT_TRUE (description.has_value()) << error;
        quell::hosttest::makerFolder().deleteRecursively();

        VethPair::Settings settings;
        settings.firstName = "qtest12";
        settings.secondName = "qtest13";
        settings.firstAddress = hostAddress;
        settings.secondAddress = unitAddress;
        veth = std::make_unique<VethPair> (settings);
        if (! veth->Available())
            GTEST_SKIP() << veth->Why();

        // It learns its broadcast address when it starts, so after the veth.
        unit = std::make_unique<emulator::DeviceEmulator> (emulator::DeviceConfig::At (unitAddress, unitStatePort));
        // Where an earlier session of the first instance found the unit.
        ASSERT_TRUE (quell::hosttest::saveDeviceAddress (unitAddress));
    }

    void TearDown() override
    {
        for (size_t slot = 0; slot < slots.size(); ++slot)
            if (slots[slot].instance != nullptr)
                destroy (slot);

        unit.reset();
        veth.reset();
        quell::hosttest::makerFolder().deleteRecursively();
    }

    // One instance with its window, the unit off, until its search has ended: what the
    // module and the framework start once and keep (the framework's timer thread, the
    // window system's) is running when the threads are counted.
    void warmUp()
    {
        juce::String error;
        auto instance =
            loader.createInstance (*description, quell::hosttest::sampleRate, quell::hosttest::blockSize, error);
        ASSERT_NE (instance, nullptr) << error;
        {
            EditorOnScreen editor (*instance);
            ASSERT_TRUE (editor.isOpen()) << "no editor, or no X display";
            ASSERT_TRUE (editor.waitForPicture (
                [] (const juce::Image& image) { return shows (EditorPage::addressEntry, image); }, settleBoundMs))
                << "the first window never showed the address page";
            editor.close();
        }
        instance.reset();
        pumpMessages (500);
    }

    std::set<int> liveNumbers() const
    {
        std::set<int> numbers;
        for (const auto& slot : slots)
            if (slot.instance != nullptr)
                numbers.insert (slot.number);
        return numbers;
    }

    size_t liveCount() const { return liveNumbers().size(); }

    // The live instance with the lowest number, which follows a master that goes (a later
    // instance may have a lower number than the master).
    std::optional<size_t> lowestNumbered() const
    {
        std::optional<size_t> lowest;
        for (size_t slot = 0; slot < slots.size(); ++slot)
            if (slots[slot].instance != nullptr && (! lowest || slots[slot].number < slots[*lowest].number))
                lowest = slot;
        return lowest;
    }

    std::string describeLive() const
    {
        std::ostringstream text;
        for (size_t slot = 0; slot < slots.size(); ++slot)
            if (slots[slot].instance != nullptr)
                text << " slot " << slot << ": " << slots[slot].number
                     << (slots[slot].editor != nullptr ? " (window)" : "");
        return text.str();
    }

    std::string describe (size_t slot) const
    {
        return "slot " + std::to_string (slot) + " (number " + std::to_string (slots[slot].number) +
               (master == slot ? ", master)" : ")");
    }

    // Number 1 only when nobody lives, else the lowest free number from 2.
    int expectedNumber() const
    {
        const auto live = liveNumbers();
        if (live.empty())
            return 1;
        int number = 2;
        while (live.count (number) != 0)
            ++number;
        return number;
    }

    void create (size_t slot, bool withWindow)
    {
        if (liveCount() == 0)
        {
            ++firstInstances;
            master = slot;
        }
        const auto expected = expectedNumber();
        const auto numbersBefore = liveNumbers();
        const auto liveBefore = describeLive();
        const auto before = quell::hosttest::registrationNumbers().size();

        juce::String error;
        slots[slot].instance =
            loader.createInstance (*description, quell::hosttest::sampleRate, quell::hosttest::blockSize, error);
        ASSERT_NE (slots[slot].instance, nullptr) << error;

        ASSERT_TRUE (
            pumpUntil ([&] { return quell::hosttest::registrationNumbers().size() > before; }, registrationBoundMs))
            << "no registration was logged for the instance in slot " << slot;
        const auto numbers = quell::hosttest::registrationNumbers();
        ASSERT_EQ (numbers.size(), before + 1) << "one creation logged several registrations";
        const auto number = numbers.back();

        ASSERT_EQ (numbersBefore.count (number), 0u)
            << "the instance in slot " << slot << " got the number of a live one; live before:" << liveBefore;

        EXPECT_EQ (number, expected) << "live before:" << liveBefore;
        slots[slot].number = number;
        std::cout << "[ step     ] create " << describe (slot) << (withWindow ? " with its window" : "") << std::endl;

        if (withWindow)
        {
            ASSERT_NO_FATAL_FAILURE (openWindow (slot));
        }
    }

    void openWindow (size_t slot)
    {
        slots[slot].editor = std::make_unique<EditorOnScreen> (
            *slots[slot].instance, juce::Point<int> (0, static_cast<int> (slot) * windowPitch));
        ASSERT_TRUE (slots[slot].editor->isOpen()) << "no editor, or no X display";
    }

    // As a host does: the window first, then the instance; neither may hang.
    void closeWindow (size_t slot)
    {
        const HangWatch hangWatch ("closing the window of " + describe (slot), closeBound);
        slots[slot].editor->close();
        slots[slot].editor.reset();
    }

    void destroy (size_t slot)
    {
        std::cout << "[ step     ] destroy " << describe (slot) << std::endl;
        const bool wasMaster = master == slot;
        // The host may run the message loop while it closes the window and releases the
        // instance: the next master may log its take-over before the release returns.
        const auto linesBefore = takeOverNumbers().size();

        if (slots[slot].editor != nullptr)
            closeWindow (slot);
        {
            const HangWatch hangWatch ("destroying " + describe (slot), closeBound);
            slots[slot].instance.reset();
        }

        if (! wasMaster)
            return;

        if (masterTookOver)
            takeOvers.back().endLine = takeOverNumbers().size();

        master = lowestNumbered();
        masterTookOver = master.has_value();
        if (master)
            takeOvers.push_back ({ slots[*master].number, linesBefore });
    }

    // The master changes that the take-over line at index line can stand for.
    std::vector<size_t> takeOversMatching (const std::vector<int>& lines, size_t line) const
    {
        std::vector<size_t> matching;
        for (size_t t = 0; t < takeOvers.size(); ++t)
            if (takeOvers[t].successor == lines[line] && takeOvers[t].firstLine <= line && line < takeOvers[t].endLine)
                matching.push_back (t);
        return matching;
    }

    // Each master that went with others alive was followed by the live instance with the
    // lowest number, and by no other: every take-over logged names the instance that was
    // next while it was master, at most once, and the one that is master now has logged
    // its own. (One that went before its first tick logged none.) Only instances created
    // when none lived registered as master.
    void expectOneMasterAtATime()
    {
        if (masterTookOver)
        {
            const auto current = takeOvers.size() - 1;
            const auto logged = [&]
            {
                const auto lines = takeOverNumbers();
                for (size_t line = takeOvers[current].firstLine; line < lines.size(); ++line)
                    if (lines[line] == takeOvers[current].successor)
                        return true;
                return false;
            };
            EXPECT_TRUE (pumpUntil (logged, registrationBoundMs))
                << "the instance numbered " << takeOvers[current].successor
                << " never logged that it took over; live:" << describeLive()
                << "; take-overs logged: " << testing::PrintToString (takeOverNumbers());
        }

        const auto lines = takeOverNumbers();
        std::vector<int> linesOfTakeOver (takeOvers.size(), 0);
        for (size_t line = 0; line < lines.size(); ++line)
        {
            const auto matching = takeOversMatching (lines, line);
            if (matching.empty())
                ADD_FAILURE() << "instance " << lines[line] << " took over, but it was not next to a master that went";
            else
                ++linesOfTakeOver[matching.front()];
        }

        for (size_t t = 0; t < takeOvers.size(); ++t)
            EXPECT_LE (linesOfTakeOver[t], 1) << "instance " << takeOvers[t].successor << " took over more than once";

        EXPECT_EQ (registeredMasters() - mastersBefore, firstInstances)
            << "instances registered as master although others lived";
    }

    void switchUnit (bool on)
    {
        if (on == unitOn)
            return;

        std::cout << "[ step     ] unit " << (on ? "on" : "off") << std::endl;
        if (on)
            ASSERT_TRUE (unit->Start()) << unit->LastError();
        else
            unit->Stop();
        unitOn = on;
    }

    Step drawStep()
    {
        const auto live = liveCount();
        const std::vector<std::pair<Step, int>> weighted {
            { Step::create, live < slotCount ? 4 : 0 }, { Step::destroyMaster, live > 0 ? 2 : 0 },
            { Step::destroySlave, live > 1 ? 2 : 0 },   { Step::switchUnit, 1 },
            { Step::toggleEditor, live > 0 ? 1 : 0 },   { Step::pressOk, windowsOnAddressPage().empty() ? 0 : 2 },
        };

        std::vector<int> weights;
        for (const auto& entry : weighted)
            weights.push_back (entry.second);
        std::discrete_distribution<size_t> pick (weights.begin(), weights.end());
        return weighted[pick (random)].first;
    }

    size_t pickSlot (bool live)
    {
        std::vector<size_t> matching;
        for (size_t slot = 0; slot < slots.size(); ++slot)
            if ((slots[slot].instance != nullptr) == live)
                matching.push_back (slot);
        return matching[std::uniform_int_distribution<size_t> (0, matching.size() - 1) (random)];
    }

    void takeStep (Step step)
    {
        switch (step)
        {
            case Step::create:
                create (pickSlot (false), coin());
                break;

            case Step::destroyMaster:
                destroy (*master);
                break;

            case Step::destroySlave:
            {
                auto slot = pickSlot (true);
                while (slot == *master)
                    slot = pickSlot (true);
                destroy (slot);
                break;
            }

            case Step::switchUnit:
                switchUnit (! unitOn);
                break;

            case Step::toggleEditor:
            {
                const auto slot = pickSlot (true);
                const bool open = slots[slot].editor != nullptr;
                std::cout << "[ step     ] " << (open ? "close" : "open") << " the window of " << describe (slot)
                          << std::endl;
                if (open)
                    closeWindow (slot);
                else
                    openWindow (slot);
                break;
            }

            case Step::pressOk:
                pressOk();
                break;
        }
    }

    bool coin() { return std::uniform_int_distribution<int> (0, 1) (random) == 1; }

    bool anyWindowOpen() const
    {
        return std::any_of (slots.begin(), slots.end(), [] (const Slot& s) { return s.editor != nullptr; });
    }

    std::vector<size_t> windowsOnAddressPage() const
    {
        std::vector<size_t> found;
        for (size_t slot = 0; slot < slots.size(); ++slot)
        {
            if (slots[slot].editor == nullptr)
                continue;
            juce::String error;
            const auto image = slots[slot].editor->capture (error);
            if (image.isValid() && shows (EditorPage::addressEntry, image))
                found.push_back (slot);
        }
        return found;
    }

    // "Ok" with the address fields as they are, as a person does once the unit is back:
    // a master searches, a slave asks the master.
    void pressOk()
    {
        const auto candidates = windowsOnAddressPage();
        if (candidates.empty())
            return;
        const auto slot = candidates[std::uniform_int_distribution<size_t> (0, candidates.size() - 1) (random)];
        std::cout << "[ step     ] Ok in the window of " << describe (slot) << std::endl;
        EXPECT_TRUE (quell::hosttest::clickAt (*slots[slot].editor, okButton)) << "xdotool failed";
    }

    int pause()
    {
        if (std::uniform_int_distribution<int> (0, 3) (random) == 0)
            return std::uniform_int_distribution<int> (longestShortPauseMs, longestLongPauseMs) (random);
        return std::uniform_int_distribution<int> (0, longestShortPauseMs) (random);
    }

    // Every open window shows a page it may rest on: the front panel only while the unit
    // is on. What each unsettled window shows instead; empty when all have settled.
    std::map<size_t, juce::String> unsettledWindows (bool withUnit) const
    {
        std::map<size_t, juce::String> unsettled;
        forEachWindowPicture (
            [&] (size_t slot, const juce::Image& image, const juce::String& error)
            {
                if (! image.isValid())
                    unsettled[slot] = "no picture: " + error;
                else if (shows (EditorPage::connecting, image))
                    unsettled[slot] = "the connecting page";
                else if (! shows (EditorPage::addressEntry, image) && ! (withUnit && shows (EditorPage::stereo, image)))
                    unsettled[slot] = "no page to rest on: " + differenceFrom (EditorPage::addressEntry, image);
            });
        return unsettled;
    }

    // The pixels of each open window, with the slot; an invalid image and the reason when
    // there are none.
    void forEachWindowPicture (const std::function<void (size_t, const juce::Image&, const juce::String&)>& visit) const
    {
        for (size_t slot = 0; slot < slots.size(); ++slot)
        {
            if (slots[slot].editor == nullptr)
                continue;

            juce::String error;
            const auto image = slots[slot].editor->capture (error);
            visit (slot, image, error);
        }
    }

    void expectWindowsSettle (int round)
    {
        // Something to look at, where the steps left no window open.
        if (! anyWindowOpen())
        {
            if (liveCount() == 0)
                create (pickSlot (false), true);
            else
                openWindow (pickSlot (true));
            if (HasFatalFailure())
                return;
        }

        std::cout << "[ settle   ] round " << round << ", unit " << (unitOn ? "on" : "off")
                  << ", live:" << describeLive() << std::endl;

        std::map<size_t, juce::String> unsettled;
        quell::host::runMessageLoopUntil (
            [&]
            {
                unsettled = unsettledWindows (unitOn);
                return unsettled.empty();
            },
            settleBoundMs, 100);

        forEachWindowPicture (
            [&] (size_t slot, const juce::Image& image, const juce::String&)
            {
                if (! image.isValid())
                    return;

                const auto page = shows (EditorPage::stereo, image)         ? "front-panel"
                                  : shows (EditorPage::addressEntry, image) ? "address-page"
                                                                            : "unsettled";
                saveShot (image, "round-" + juce::String (round) + "-slot-" + juce::String (slot) + "-number-" +
                                     juce::String (slots[slot].number) + "-" + page);
            });

        for (const auto& [slot, shown] : unsettled)
            ADD_FAILURE() << "the window of " << describe (slot) << " still shows " << shown << " after "
                          << settleBoundMs / 1000 << " s with the unit " << (unitOn ? "on" : "off")
                          << "; live:" << describeLive();
    }

    // With the unit on, "Ok" on the master's address page runs the master's own search,
    // which finds the unit, also on an instance that took over from one that went.
    void expectMasterFindsTheUnitOnOk (int round)
    {
        const auto slot = *master;
        auto& slotState = slots[slot];
        if (slotState.editor == nullptr)
        {
            ASSERT_NO_FATAL_FAILURE (openWindow (slot));
        }

        const auto settled = slotState.editor->waitForPicture (
            [] (const juce::Image& image)
            { return shows (EditorPage::stereo, image) || shows (EditorPage::addressEntry, image); },
            settleBoundMs);
        ASSERT_TRUE (settled.has_value()) << "the window of " << describe (slot) << " never settled";

        if (shows (EditorPage::addressEntry, *settled))
        {
            std::cout << "[ step     ] Ok in the window of " << describe (slot) << std::endl;
            ASSERT_TRUE (quell::hosttest::clickAt (*slotState.editor, okButton)) << "xdotool failed";
        }

        const auto linked = slotState.editor->waitForPicture (
            [] (const juce::Image& image) { return shows (EditorPage::stereo, image); }, settleBoundMs);
        juce::String error;
        const auto last = slotState.editor->capture (error);
        if (last.isValid())
            saveShot (last,
                      "round-" + juce::String (round) + "-master-" + juce::String (slotState.number) + "-after-ok");
        EXPECT_TRUE (linked.has_value()) << "the master, " << describe (slot)
                                         << ", did not find the unit: " << differenceFrom (EditorPage::stereo, last);
    }

    // A master that went, and the live instance that was to follow it: while it was
    // master, the take-over lines numbered firstLine up to endLine were logged.
    struct TakeOver
    {
        int successor = 0;
        size_t firstLine = 0;
        size_t endLine = std::numeric_limits<size_t>::max();
    };

    unsigned int seed = 0;
    std::mt19937 random;
    quell::host::PluginLoader loader;
    std::optional<juce::PluginDescription> description;
    std::unique_ptr<VethPair> veth;
    std::unique_ptr<emulator::DeviceEmulator> unit;
    bool unitOn = false;
    std::array<Slot, slotCount> slots;
    // The instance that serves the master's mailbox: the first of all, and after a master
    // went, the one that followed it.
    std::optional<size_t> master;
    std::vector<TakeOver> takeOvers;
    // The master of the live instances took over from one that went.
    bool masterTookOver = false;
    int firstInstances = 0;
    int mastersBefore = 0;
};

TEST_P (InstanceHandOverStress, InstancesAndTheUnitComeAndGoAndEveryWindowSettles)
{
    SCOPED_TRACE (testing::Message() << "QUELL_STRESS_SEED=" << seed);
    ASSERT_NO_FATAL_FAILURE (warmUp());
    const auto threadsBefore = quell::hosttest::threadCount();
    const auto namesBefore = threadNames();
    mastersBefore = registeredMasters();

    ASSERT_NO_FATAL_FAILURE (switchUnit (true));

    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE (testing::Message() << "round " << round);

        for (int step = 0; step < stepsPerRound; ++step)
        {
            ASSERT_NO_FATAL_FAILURE (takeStep (drawStep()));
            pumpMessages (pause());
        }

        // The rounds end with the unit on and off in turn, so both are checked.
        const bool unitOnAtEnd = round % 2 == 0;
        ASSERT_NO_FATAL_FAILURE (switchUnit (unitOnAtEnd));
        ASSERT_NO_FATAL_FAILURE (expectWindowsSettle (round));
        if (unitOnAtEnd)
        {
            ASSERT_NO_FATAL_FAILURE (expectMasterFindsTheUnitOnOk (round));
        }
        expectOneMasterAtATime();
        if (HasFailure())
            return;
    }

    // In an order of their own, as a person closes a project's instances.
    std::vector<size_t> order;
    for (size_t slot = 0; slot < slots.size(); ++slot)
        if (slots[slot].instance != nullptr)
            order.push_back (slot);
    std::shuffle (order.begin(), order.end(), random);
    for (const auto slot : order)
        destroy (slot);
    expectOneMasterAtATime();

    // The unit's own threads are not the plug-in's: counted with the unit off, as before.
    switchUnit (false);
    const auto threadsBack =
        pumpUntil ([&] { return quell::hosttest::threadCount() <= threadsBefore; }, threadsBoundMs);
    std::cout << "[ threads  ] " << threadsBefore << " before, " << quell::hosttest::threadCount() << " after"
              << std::endl;
    EXPECT_TRUE (threadsBack) << quell::hosttest::threadCount() << " threads, " << threadsBefore
                              << " before;\nnow:" << threadNames() << "\nbefore:" << namesBefore;
}

INSTANTIATE_TEST_SUITE_P (Formats, InstanceHandOverStress, testing::ValuesIn (quell::hosttest::formats),
                          quell::hosttest::formatName);
} // namespace
