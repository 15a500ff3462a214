// The host tests' main: isolates the user folders, starts the framework's GUI side on
// this thread (which so becomes the message thread), and runs the tests on it.

#include "GuardedTests.h"
#include "HostTestEnvironment.h"
#include "AssertionSuppressions.h"
#include "HostProcess.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#if ! JUCE_WINDOWS
#include <sys/stat.h>
#endif

#if QUELL_HOST_TEST_OWN_DISPLAY
#include "XvfbServer.h"
#endif

namespace
{
juce::File homeFolder;
juce::File dataFolder;

#if JUCE_WINDOWS
// Windows names the user folders from the account, not from the environment; the tests run
// under wine with a prefix of their own (tests/windows/run_under_wine.sh), whose user is
// this suite's alone. Each test process starts from an account on which the plug-in has
// never run: what an earlier test left in the maker's folders goes first.
bool isolateUserFolders()
{
    dataFolder = juce::File::getSpecialLocation (juce::File::windowsLocalAppData);
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    homeFolder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("quell-host-tests", {}, false);

    for (const auto& folder : { dataFolder, documents })
        if (const auto maker = folder.getChildFile ("Harvelt Audio Werkhaus");
            maker.exists() && ! maker.deleteRecursively())
        {
            std::fprintf (stderr, "host_tests: cannot clear %s\n", maker.getFullPathName().toRawUTF8());
            return false;
        }

    if (! homeFolder.createDirectory())
    {
        std::fprintf (stderr, "host_tests: cannot create a temporary home\n");
        return false;
    }
    return dataFolder.isDirectory();
}

// The framework opens pages through the system's shell on Windows; no test here opens one.
bool installBrowserStandIn() { return true; }
#else
// Done with the C library before anything else runs: the plug-ins read these
// variables from their own threads, and setenv is not safe against that.
bool isolateUserFolders()
{
    const auto* tmp = std::getenv ("TMPDIR");
    std::string pattern = std::string (tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/quell-host-tests-XXXXXX";

    if (mkdtemp (pattern.data()) == nullptr)
    {
        std::perror ("host_tests: cannot create a temporary home");
        return false;
    }

    const auto home = pattern;
    const auto data = home + "/share";

    // As an account that has used applications before has it.
    if (mkdir (data.c_str(), 0700) != 0)
    {
        std::perror ("host_tests: cannot create the app-data folder");
        return false;
    }

    setenv ("HOME", home.c_str(), 1);
    setenv ("XDG_DATA_HOME", data.c_str(), 1);
    // Not used by the plug-in today, but nothing should reach the real ones either.
    setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv ("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);

    homeFolder = juce::File (home);
    dataFolder = juce::File (data);
    return true;
}

// A browser stand-in, first on the PATH through which the framework's browser launch finds
// "xdg-open": it notes each address it is asked to open instead of opening anything.
bool installBrowserStandIn()
{
    const auto bin = homeFolder.getChildFile ("bin");
    const auto browser = bin.getChildFile ("xdg-open");

    if (! bin.createDirectory().wasOk() ||
        ! browser.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" +
                                       quell::hosttest::openedPagesLog().getFullPathName() + "'\n",
                                   false, false, "\n") ||
        ! browser.setExecutePermission (true))
    {
        std::fprintf (stderr, "host_tests: cannot install the browser stand-in\n");
        return false;
    }

    const auto* path = std::getenv ("PATH");
    setenv ("PATH", (bin.getFullPathName() + ":" + (path != nullptr ? path : "/usr/bin:/bin")).toRawUTF8(), 1);
    return true;
}
#endif

#if QUELL_HOST_TEST_OWN_DISPLAY
// The editor tests open windows and read their pixels back from the X server: a server
// of their own, with a screen large enough for the largest editor, so no window reaches
// past it. Started before any thread runs (DISPLAY is set for the plug-ins to read).
std::unique_ptr<XvfbServer> startOwnDisplay()
{
    auto server = std::make_unique<XvfbServer>();

    if (! server->Running())
    {
        std::fprintf (stderr, "host_tests: %s\n", server->Error().c_str());
        return nullptr;
    }

    server->ExportDisplay();
    return server;
}
#endif
} // namespace

namespace quell::hosttest
{
const juce::File& isolatedHome() { return homeFolder; }
const juce::File& isolatedDataHome() { return dataFolder; }
juce::File documentsFolder() { return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory); }
juce::File openedPagesLog() { return homeFolder.getChildFile ("opened-pages.txt"); }

void pumpMessages (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

bool pumpUntil (const std::function<bool()>& condition, int boundMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + boundMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;

        pumpMessages (10);
    }

    return true;
}
} // namespace quell::hosttest

int main (int argc, char** argv)
{
    InitGoogleTestInPrivateNetwork (&argc, argv);

#if QUELL_HOST_TEST_OWN_DISPLAY
    // Declared before the framework starts, so the server outlives every window.
    std::unique_ptr<XvfbServer> display;

    if (! GTEST_FLAG_GET (list_tests) && (display = startOwnDisplay()) == nullptr)
        return 1;
#endif

    if (! isolateUserFolders() || ! installBrowserStandIn())
        return 1;

    quell::host::prepareHostProcess();
    quell::host::AssertionSuppressions::InstallFromEnvironment();

    int result = 0;

    {
        const juce::ScopedJuceInitialiser_GUI juceInitialiser;
        result = RUN_ALL_TESTS();
    }

    homeFolder.deleteRecursively();
    return result;
}
