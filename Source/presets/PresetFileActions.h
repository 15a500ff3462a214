#pragma once

#include <JuceHeader.h>

#include <string>

// What a file action of the preset page did.
struct PresetActionResult
{
    enum class Outcome
    {
        done,          // the disk holds the change
        unchanged,     // nothing needed doing (a name kept, a file pasted onto itself)
        needsQuestion, // the target exists: ask before replacing it
        refused        // the disk is as it was; whyNot says why
    };

    Outcome outcome = Outcome::refused;
    // Why it was refused: a sentence for the page, after the name of the action.
    juce::String whyNot;
    // The file or folder the action made, renamed, or would replace.
    juce::File file;

    bool Is (Outcome expected) const noexcept { return outcome == expected; }
};

// The preset page's changes to the presets tree: save targets, renames, new folders,
// pastes and deletions. Nothing here ever replaces an entry by accident or leaves a
// half-written file: copies are written aside and renamed into place, and renames that
// must not replace are refused by the system itself when the name is taken. Failures
// that the user did not cause by typing are also logged. Message thread.
class PresetFileActions
{
public:
    static constexpr const char* newFolderName = "untitled folder";

    enum class PasteMode
    {
        askFirst, // an existing file of the same name is left alone: needsQuestion
        replace
    };

    explicit PresetFileActions (std::string logModule);

    // The preset file for a name typed into the page's name field: the name as typed when
    // it holds ".fxb", else the name followed by ".fxb". Refused when the name breaks the
    // naming rules, the folder is gone, or a folder has the preset's name.
    PresetActionResult SaveTarget (const juce::File& folder, const juce::String& typedName) const;

    // Gives a file or folder a new name in the same folder; refused when the name is taken.
    PresetActionResult Rename (const juce::File& entry, const juce::String& newName) const;

    // Makes "untitled folder" in the parent, or "untitled folder 1", 2 and so on when
    // that name is taken.
    PresetActionResult CreateNewFolder (const juce::File& parent) const;

    // Copies the source file into the folder under its own name.
    PresetActionResult Paste (const juce::File& source, const juce::File& folder, PasteMode mode) const;

    // Deletes this file, never a folder.
    PresetActionResult Delete (const juce::File& file) const;

private:
    PresetActionResult Refuse (const juce::String& why) const;
    PresetActionResult RefuseAndLog (int code, const juce::String& why, const juce::String& logText, int line) const;
    bool CopyAside (const juce::File& source, const juce::File& target, PasteMode mode, juce::String& whyNot) const;

    std::string logModule;
};
