/*
 * Serves as the framework's logger: each message goes through Rewrite, which swaps the failure
 * prefix for a suppressed one when the location after it is listed, and is then written to
 * standard error. The list is parsed from text once, at construction. InstallFromEnvironment reads
 * that text from the file the environment variable names and registers one instance that lasts for
 * the whole process.
 */
#include "AssertionSuppressions.h"

#include <cstdlib>
#include <iostream>
#include <memory>

namespace quell::host
{
namespace
{
const juce::String failurePrefix ("JUCE Assertion failure in ");
}

AssertionSuppressions::AssertionSuppressions (const juce::String& listText)
{
    for (auto line : juce::StringArray::fromLines (listText))
    {
        // The line is cut at '#' and then trimmed, so "a.cpp:12  # reason" lists a.cpp:12 and a
        // line holding only a comment is dropped.
        line = line.upToFirstOccurrenceOf ("#", false, false).trim();
        if (line.isNotEmpty())
            listed.insert (line);
    }
}

AssertionSuppressions::~AssertionSuppressions()
{
    // The framework reports leaks with assertions while the process ends.
    if (juce::Logger::getCurrentLogger() == this)
        juce::Logger::setCurrentLogger (nullptr);
}

juce::String AssertionSuppressions::Rewrite (const juce::String& message) const
{
    if (! message.startsWith (failurePrefix))
        return message;

    const auto where = message.substring (failurePrefix.length()).trim();
    // The location must match exactly after trimming; for example, "JUCE Assertion failure in
    // a.cpp:12" matches a listed a.cpp:12 but not a.cpp:120.
    return listed.count (where) != 0 ? "JUCE assertion suppressed in " + where : message;
}

void AssertionSuppressions::logMessage (const juce::String& message) { std::cerr << Rewrite (message) << std::endl; }

void AssertionSuppressions::InstallFromEnvironment()
{
    const auto* path = std::getenv ("QUELL_ASSERTION_SUPPRESSIONS");
    if (path == nullptr || *path == '\0')
        return;

    const juce::File file (juce::String::fromUTF8 (path));
    if (! file.existsAsFile())
    {
        std::cerr << "quell-host: no assertion suppressions at " << path << std::endl;
        return;
    }

    // Lives until the process ends: the framework may log from any thread until then.
    static const auto suppressions = std::make_unique<AssertionSuppressions> (file.loadFileAsString());
    juce::Logger::setCurrentLogger (suppressions.get());
}
} // namespace quell::host
