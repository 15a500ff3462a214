#pragma once

#include <JuceHeader.h>

struct UpdateCheckOutcome;

// The dialogs of the update check, all asynchronous; call on the message thread. The
// answer of a question needs only the page address it was given.
namespace UpdateMessages
{
// The automatic check's question: "OK" opens the page, "Cancel" does nothing.
void ShowAutomaticQuestion (const juce::String& pageAddress);

// The manual check's answer: "Server is unavailable", the question with "Download"
// (which opens the page), or "Perfect"; nothing for an outcome without an answer.
void ShowManualAnswer (const UpdateCheckOutcome& outcome, const juce::String& pageAddress);
} // namespace UpdateMessages
