#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "GuardedTests.h"
#include "XvfbServer.h"

// For tests whose windows take the X input focus. There is one focus on an X server, and
// on the suite's shared display the windows of tests running beside them would take it
// away and, with it, close the names they are editing: each test process starts a
// virtual X server of its own before the framework opens the display.
int main (int argc, char** argv)
{
    InitGoogleTestInPrivateNetwork (&argc, argv);

    // Declared before the framework starts, so the server outlives every window.
    std::unique_ptr<XvfbServer> display;

    if (! GTEST_FLAG_GET (list_tests))
    {
        display = std::make_unique<XvfbServer> ("1280x1024x24");

        if (! display->Running())
        {
            std::fprintf (stderr, "%s: %s\n", argv[0], display->Error().c_str());
            return 1;
        }

        display->ExportDisplay();
    }

    juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
