// The list of the framework's assertions that our host accepts from its own hosting code.

#include "AssertionSuppressions.h"

#include <gtest/gtest.h>

TEST (AssertionSuppressions, OnlyAListedFileAndLineIsSuppressedAndOtherTextPassesUnchanged)
{
    const quell::host::AssertionSuppressions list ("# why the next one is accepted\n"
                                                   "juce_VST3PluginFormat.cpp:254   # and a note\n"
                                                   "\n"
                                                   "  juce_Timer.cpp:325\n");
    const struct
    {
        const char* message;
        const char* shown;
    } cases[] = {
        { "JUCE Assertion failure in juce_VST3PluginFormat.cpp:254",
          "JUCE assertion suppressed in juce_VST3PluginFormat.cpp:254" },
        { "JUCE Assertion failure in juce_Timer.cpp:325", "JUCE assertion suppressed in juce_Timer.cpp:325" },
        // Another line of the same file, or the same line of another file, still fails.
        { "JUCE Assertion failure in juce_VST3PluginFormat.cpp:2540",
          "JUCE Assertion failure in juce_VST3PluginFormat.cpp:2540" },
        { "JUCE Assertion failure in juce_Component.cpp:254", "JUCE Assertion failure in juce_Component.cpp:254" },
        { "# why the next one is accepted", "# why the next one is accepted" },
        { "juce_VST3PluginFormat.cpp:254", "juce_VST3PluginFormat.cpp:254" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (list.Rewrite (c.message), juce::String (c.shown)) << c.message;
}
