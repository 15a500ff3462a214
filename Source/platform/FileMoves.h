#pragma once

#include <JuceHeader.h>

// Renames done by the system in one step, which the framework's moveFileTo is not: it
// deletes the target first. A reader sees the old name or the new one, never a gap or a
// half-written file.
namespace FileMoves
{
// Fails, and leaves both names as they are, when something exists at the target.
bool RenameWithoutReplacing (const juce::File& from, const juce::File& to, juce::String& whyNot);

// Puts the file at from in the place of a file at the target.
bool RenameReplacing (const juce::File& from, const juce::File& to, juce::String& whyNot);

// Writes the bytes beside the target and renames them into its place, so a reader (or a
// crash halfway) never meets a half-written file.
bool WriteReplacing (const juce::File& target, const void* data, size_t size, juce::String& whyNot);
} // namespace FileMoves
