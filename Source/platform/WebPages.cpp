/*
 * Checks a web address, then hands it to the test opener if one is set, or to the framework's
 * browser launch otherwise. The opener is a function-local static guarded by a mutex.
 */
#include "platform/WebPages.h"

#include <mutex>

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

bool HasUnsafeCharacter (const juce::String& address)
{
    // Every character is tested. Everything at or below 0x20 is refused, which covers control
    // characters and the space.
    for (auto c : address)
        if (c <= 0x20 || c == 0x7f || c == '@' || c == '\\' || c == '"' || c == '\'' || c == '<' || c == '>')
            return true;
    return false;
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

    // The host is everything up to the first slash. An empty host, or one starting with ':' (a
    // port with no host name), is refused.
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

    // The opener is copied under the lock and called after it is released. An opener that sets the
    // opener again would otherwise deadlock on the non-recursive mutex.
    Opener opener;
    {
        const std::lock_guard<std::mutex> hold (openerLock);
        opener = CurrentOpener();
    }
    if (opener)
        opener (address);
    else
        juce::URL (address).launchInDefaultBrowser();
    return true;
}

void SetOpenerForTests (Opener opener)
{
    const std::lock_guard<std::mutex> hold (openerLock);
    CurrentOpener() = std::move (opener);
}
} // namespace WebPages
