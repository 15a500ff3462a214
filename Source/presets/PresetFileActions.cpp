/*
 * Each action checks the disk, then returns either Done, with the file it concerns, or a refusal
 * with a sentence for the page. Refuse is used when the user's own input explains the failure.
 * RefuseAndLog also writes a log line with the action's code, the calling line and the module
 * given at construction. Paste goes through CopyAside, which writes a hidden temporary beside the
 * target and renames it into place, with or without replacing according to the mode.
 */
#include "presets/PresetFileActions.h"

#include <utility>

#include "core/Conversions.h"
#include "core/WriteLog.h"
#include "platform/FileMoves.h"
#include "presets/PresetNameRules.h"
#include "presets/PresetPath.h"

namespace
{
// One log code per kind of failure, so a log line tells which action failed.
constexpr int pasteSourceGoneLogCode = 180;
constexpr int pasteFailedLogCode = 181;
constexpr int deleteFailedLogCode = 182;
constexpr int renameFailedLogCode = 183;
constexpr int newFolderFailedLogCode = 184;

// Enough for any folder a person makes by hand; the search must end somewhere.
constexpr int newFolderAttempts = 10000;

// Successful results carry no whyNot text.
PresetActionResult Done (PresetActionResult::Outcome outcome, const juce::File& file) { return { outcome, {}, file }; }

// Log text only; the quotes mark where the path begins and ends.
juce::String Quoted (const juce::File& file) { return "\"" + file.getFullPathName() + "\""; }
} // namespace

PresetFileActions::PresetFileActions (std::string module) : logModule (std::move (module)) {}

// A refusal carries no file, so the page has nothing to select.
PresetActionResult PresetFileActions::Refuse (const juce::String& why) const
{
    return { PresetActionResult::Outcome::refused, why, {} };
}

PresetActionResult PresetFileActions::RefuseAndLog (int code, const juce::String& why, const juce::String& logText,
                                                    int line) const
{
    // __FILE__ names this file; the caller passes its own __LINE__, which points at the refusing
    // call.
    WriteLog (code, logText, __FILE__, line, logModule);
    return Refuse (why);
}

PresetActionResult PresetFileActions::SaveTarget (const juce::File& folder, const juce::String& typedName) const
{
    // The typed name is checked on its own first, before the folder is looked at.
    if (auto why = PresetNameRules::WhyRefused (typedName); why.isNotEmpty())
        return Refuse (why);

    if (! folder.isDirectory())
        return Refuse ("The folder is no longer there.");

    // An empty result is reported as a name that reaches another folder.
    const auto file = PresetPath::ForTypedName (folder, typedName);

    if (! file.has_value())
        return Refuse ("A name cannot reach another folder.");

    // The file's actual name is checked again in its folder, since it can differ from the typed
    // name (".fxb" may have been added).
    if (auto why = PresetNameRules::WhyRefused (folder, file->getFileName()); why.isNotEmpty())
        return Refuse (why);

    // An existing preset is not refused here; the caller gets the file as the target.
    if (file->isDirectory())
        return Refuse ("A folder has that name.");

    // done here only names the target; nothing has been written yet.
    return Done (PresetActionResult::Outcome::done, *file);
}

PresetActionResult PresetFileActions::Rename (const juce::File& entry, const juce::String& newName) const
{
    const auto folder = entry.getParentDirectory();

    // The rules are checked before the unchanged test, so a name that breaks them is refused even
    // when it is kept.
    if (auto why = PresetNameRules::WhyRefused (folder, newName); why.isNotEmpty())
        return Refuse (why);

    // The compare is exact, so "bass" to "Bass" is not unchanged and goes on to a real rename.
    if (newName == entry.getFileName())
        return Done (PresetActionResult::Outcome::unchanged, entry);

    if (! entry.exists())
        return RefuseAndLog (renameFailedLogCode, "It is no longer there.",
                             "Not renamed, " + Quoted (entry) + " is gone", __LINE__);

    // The target is always in the entry's own folder.
    const auto target = folder.getChildFile (newName);

    // A name that differs only in case names the same entry where case does not count.
    if ((target.exists() || target.isSymbolicLink()) && target != entry)
        return Refuse ("\"" + newName + "\" exists already.");

    // The system refuses the rename if the name was taken after the check above.
    if (juce::String whyNot; ! FileMoves::RenameWithoutReplacing (entry, target, whyNot))
        return RefuseAndLog (renameFailedLogCode, "The system refused it (" + whyNot + ").",
                             "Not renamed, " + Quoted (entry) + " to " + Quoted (target) + ": " + whyNot, __LINE__);

    return Done (PresetActionResult::Outcome::done, target);
}

PresetActionResult PresetFileActions::CreateNewFolder (const juce::File& parent) const
{
    if (! parent.isDirectory())
        return RefuseAndLog (newFolderFailedLogCode, "The folder is no longer there.",
                             "No new folder, " + Quoted (parent) + " is gone", __LINE__);

    // Tries "untitled folder", then "untitled folder 1", and so on up to "untitled folder 9999".
    for (int number = 0; number < newFolderAttempts; ++number)
    {
        const juce::String name =
            number == 0 ? juce::String (newFolderName) : juce::String (newFolderName) + " " + IntToString (number);
        const auto folder = parent.getChildFile (name);

        // A symbolic link's name counts as taken, even when exists() says nothing is there.
        if (folder.exists() || folder.isSymbolicLink())
            continue;

        // A refusal from the system ends the search instead of trying the next name.
        if (const auto made = folder.createDirectory(); made.failed())
            return RefuseAndLog (newFolderFailedLogCode, "The system refused it (" + made.getErrorMessage() + ").",
                                 "No new folder " + Quoted (folder) + ": " + made.getErrorMessage(), __LINE__);

        return Done (PresetActionResult::Outcome::done, folder);
    }

    return RefuseAndLog (newFolderFailedLogCode, "Every untitled name is taken.",
                         "No new folder in " + Quoted (parent) + ", every untitled name is taken", __LINE__);
}

PresetActionResult PresetFileActions::Paste (const juce::File& source, const juce::File& folder, PasteMode mode) const
{
    // The source must be a file, not a folder.
    if (! source.existsAsFile())
        return RefuseAndLog (pasteSourceGoneLogCode, "The copied preset is no longer there.",
                             "Nothing pasted, the copied " + Quoted (source) + " is gone", __LINE__);

    if (! folder.isDirectory())
        return RefuseAndLog (pasteFailedLogCode, "The folder is no longer there.",
                             "Nothing pasted, " + Quoted (folder) + " is gone", __LINE__);

    // The pasted copy keeps the source's file name.
    const auto target = folder.getChildFile (source.getFileName());

    // Copying a file onto itself would only risk it.
    if (target == source)
        return Done (PresetActionResult::Outcome::unchanged, target);

    // A folder with that name is refused in both modes; replace never removes a folder.
    if (target.isDirectory())
        return Refuse ("A folder has that name.");

    // In replace mode an existing file goes on to CopyAside and is replaced there.
    if (mode == PasteMode::askFirst && (target.exists() || target.isSymbolicLink()))
        return Done (PresetActionResult::Outcome::needsQuestion, target);

    if (juce::String whyNot; ! CopyAside (source, target, mode, whyNot))
        return RefuseAndLog (pasteFailedLogCode, "The copy failed (" + whyNot + ").",
                             "Nothing pasted, " + Quoted (source) + " to " + Quoted (target) + ": " + whyNot, __LINE__);

    return Done (PresetActionResult::Outcome::done, target);
}

// Copies into a temporary file, then renames it into place: RenameReplacing in replace mode,
// RenameWithoutReplacing otherwise. With askFirst, a file that appears after Paste's check is
// therefore not overwritten.
bool PresetFileActions::CopyAside (const juce::File& source, const juce::File& target, PasteMode mode,
                                   juce::String& whyNot) const
{
    // Deletes the copy on every way out that does not rename it into place.
    const juce::TemporaryFile aside (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileInputStream in (source);

        if (! in.openedOk())
        {
            whyNot = "cannot read the copied preset (" + in.getStatus().getErrorMessage() + ")";
            return false;
        }

        juce::FileOutputStream out (aside.getFile());

        if (! out.openedOk())
        {
            whyNot = "cannot write here (" + out.getStatus().getErrorMessage() + ")";
            return false;
        }

        // The size is read before copying. For example, a 300-byte source that copies only 200
        // bytes is refused as incomplete.
        const auto size = in.getTotalLength();

        // -1 copies until the input is exhausted.
        if (out.writeFromInputStream (in, -1) != size || in.getStatus().failed())
        {
            whyNot = "the copy is incomplete";
            return false;
        }

        // Flushed before the check, so buffered write errors are reported before the rename.
        out.flush();

        if (out.getStatus().failed())
        {
            whyNot = "cannot write here (" + out.getStatus().getErrorMessage() + ")";
            return false;
        }
    }

    // The streams are closed by now, since their scope has ended.
    return mode == PasteMode::replace ? FileMoves::RenameReplacing (aside.getFile(), target, whyNot)
                                      : FileMoves::RenameWithoutReplacing (aside.getFile(), target, whyNot);
}

PresetActionResult PresetFileActions::Delete (const juce::File& file) const
{
    // A symbolic link is deleted itself, never what it points to.
    if (! file.existsAsFile() && ! (file.isSymbolicLink() && ! file.isDirectory()))
        return RefuseAndLog (deleteFailedLogCode, "It is no longer there.",
                             "Not deleted, " + Quoted (file) + " is not a file", __LINE__);

    // On a link this removes the link only.
    if (! file.deleteFile())
        return RefuseAndLog (deleteFailedLogCode, "The system refused it.",
                             "Not deleted, " + Quoted (file) + ": the system refused it", __LINE__);

    return Done (PresetActionResult::Outcome::done, file);
}
