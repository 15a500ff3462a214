#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "GuardedTests.h"

// The product's classes use timers and components, so the framework's message
// manager must exist; the tests run on its thread. The first processor's timer pass
// searches every network adapter for the device, hence the guard.
int main (int argc, char** argv)
{
    InitGoogleTestInPrivateNetwork (&argc, argv);
    juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
