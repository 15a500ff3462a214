#include <JuceHeader.h>
#include <gtest/gtest.h>

// The product's classes use timers and components, so the framework's message
// manager must exist; the tests run on its thread.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
