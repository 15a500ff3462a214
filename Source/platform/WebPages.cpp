#include "platform/WebPages.h"

#include <mutex>

#if JUCE_LINUX || JUCE_BSD
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace WebPages
{
namespace
{
std::mutex openerLock;
Opener& CurrentOpener()
{
    static Opener opener;
    return opener;
}

// Quotes, "$" and "`" never pass either, should an address ever reach a shell.
bool HasUnsafeCharacter (const juce::String& address)
{
    for (auto c : address)
        if (c <= 0x20 || c == 0x7f || c == '@' || c == '\\' || c == '"' || c == '\'' || c == '<' || c == '>' ||
            c == '$' || c == '`')
            return true;
    return false;
}

// The framework's launch goes through "/bin/sh -c" on Linux; this starts the desktop's
// opener directly with the address as its one argument. The opener is a grandchild, so
// nothing is left for this process to reap.
void LaunchBrowser (const juce::String& address)
{
#if JUCE_LINUX || JUCE_BSD
    const std::string text = address.toStdString();
    char program[] = "xdg-open";
    char* const arguments[] = { program, const_cast<char*> (text.c_str()), nullptr };

    // Only async-signal-safe calls after the fork: other threads may hold locks.
    const pid_t child = fork();
    if (child == 0)
    {
        if (fork() == 0)
        {
            execvp (program, arguments);
            _exit (127);
        }
        _exit (0);
    }
    if (child > 0)
        waitpid (child, nullptr, 0);
#else
    juce::URL (address).launchInDefaultBrowser();
#endif
}
} // namespace

bool IsSafeAddress (const juce::String& address)
{
    if (HasUnsafeCharacter (address))
        return false;

    juce::String rest;
    if (address.startsWith ("http://"))
        rest = address.substring (7);
    else if (address.startsWith ("https://"))
        rest = address.substring (8);
    else
        return false;

    const auto host = rest.upToFirstOccurrenceOf ("/", false, false);
    if (host.isEmpty() || host.startsWithChar (':'))
        return false;

    // A second "//" in the path is how a link is made to look like another host.
    return ! rest.fromFirstOccurrenceOf ("/", true, false).contains ("//");
}

bool Open (const juce::String& address)
{
    if (! IsSafeAddress (address))
        return false;

    Opener opener;
    {
        const std::lock_guard<std::mutex> hold (openerLock);
        opener = CurrentOpener();
    }
    if (opener)
        opener (address);
    else
        LaunchBrowser (address);
    return true;
}

void SetOpenerForTests (Opener opener)
{
    const std::lock_guard<std::mutex> hold (openerLock);
    CurrentOpener() = std::move (opener);
}
} // namespace WebPages
