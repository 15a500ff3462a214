#pragma once

#include <juce_core/juce_core.h>

#include <set>

namespace quell::host
{
// The framework's failed assertions in this process (our host's own copy of the framework;
// every plug-in it loads has its own) that the test suite accepts: those that lie wholly
// inside the framework's hosting code, each listed with its reason in the file that
// QUELL_ASSERTION_SUPPRESSIONS names (tests/sanitizers/assertions.supp). A listed one is
// printed as "JUCE assertion suppressed in <file>:<line>", which fails no test; any other
// keeps the framework's "JUCE Assertion failure in <file>:<line>". Everything else the
// framework logs goes to the standard error unchanged.
class AssertionSuppressions : public juce::Logger
{
public:
    // Lines "<file name>:<line>", as the framework names an assertion; '#' starts a comment.
    explicit AssertionSuppressions (const juce::String& listText);
    ~AssertionSuppressions() override;

    // The text the framework's message becomes.
    juce::String Rewrite (const juce::String& message) const;

    // Installs the list named by QUELL_ASSERTION_SUPPRESSIONS for the rest of the process;
    // does nothing when that is not set or the file cannot be read.
    static void InstallFromEnvironment();

protected:
    void logMessage (const juce::String& message) override;

private:
    std::set<juce::String> listed;
};
} // namespace quell::host
