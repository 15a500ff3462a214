#pragma once

#include <JuceHeader.h>

#include <functional>

// Opens a web page in the user's browser. Only http and https addresses with a host and
// without user information are ever handed on, and never through a shell, so an address
// that came partly from the network cannot start anything else.
namespace WebPages
{
// True for "http://" or "https://" followed by a host, with no "@", "$" or "`", no control characters,
// no spaces and no backslash anywhere.
bool IsSafeAddress (const juce::String& address);

// Hands a safe address to the opener; refuses (returns false, opens nothing) any other.
bool Open (const juce::String& address);

// Tests record the addresses instead of starting a browser. Pass nullptr to restore the
// framework's browser launch. Set on the message thread.
using Opener = std::function<void (const juce::String&)>;
void SetOpenerForTests (Opener opener);
} // namespace WebPages
