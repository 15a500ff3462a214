/*
 * Moves and writes files through the system's own rename calls, with the platform chosen at
 * compile time: MoveFileExW on Windows, renamex_np with RENAME_EXCL on macOS, and renameat2 with
 * RENAME_NOREPLACE elsewhere. On Linux and BSD, when that call is not supported, a hard link
 * followed by an unlink is used instead. Every function returns true on success and otherwise sets
 * whyNot to a readable reason. WriteReplacing builds on RenameReplacing: it writes into a hidden
 * temporary file beside the target, then renames it over the target.
 */
#include "platform/FileMoves.h"

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace
{
#if JUCE_WINDOWS
// Both Windows renames go through here; flags decides whether an existing target is replaced
// (MOVEFILE_REPLACE_EXISTING) or makes the call fail (0).
bool Move (const juce::File& from, const juce::File& to, DWORD flags, juce::String& whyNot)
{
    if (MoveFileExW (from.getFullPathName().toWideCharPointer(), to.getFullPathName().toWideCharPointer(), flags))
        return true;

    const auto error = GetLastError();
    // Either of the two "exists" codes gets the same wording the other platforms give for EEXIST;
    // any other code is shown by its number.
    whyNot = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS
                 ? juce::String ("something of that name exists already")
                 : "the system refused it (error " + juce::String (static_cast<int> (error)) + ")";
    return false;
}
#else
// EEXIST and ENOTEMPTY both mean the target name is taken (rename onto a folder that holds entries
// gives ENOTEMPTY), so both get the shared wording; other errors use the system's text.
juce::String ErrorText (int error)
{
    return error == EEXIST || error == ENOTEMPTY ? juce::String ("something of that name exists already")
                                                 : juce::String (std::strerror (error));
}

const char* PathOf (const juce::File& file) { return file.getFullPathName().toRawUTF8(); }

#if JUCE_LINUX || JUCE_BSD
// For file systems that cannot rename without replacing: a second name that cannot
// replace, then the old one goes. Folders cannot have a second name.
bool LinkThenUnlink (const juce::File& from, const juce::File& to, juce::String& whyNot)
{
    if (from.isDirectory())
    {
        if (to.exists() || to.isSymbolicLink())
        {
            whyNot = ErrorText (EEXIST);
            return false;
        }

        if (std::rename (PathOf (from), PathOf (to)) == 0)
            return true;

        whyNot = ErrorText (errno);
        return false;
    }

    // link fails with EEXIST when the target exists, which is what keeps this route from
    // replacing; the old name is removed only after the link succeeded.
    if (::link (PathOf (from), PathOf (to)) != 0)
    {
        whyNot = ErrorText (errno);
        return false;
    }

    ::unlink (PathOf (from));
    return true;
}
#endif
#endif
} // namespace

namespace FileMoves
{
bool RenameWithoutReplacing (const juce::File& from, const juce::File& to, juce::String& whyNot)
{
#if JUCE_WINDOWS
    return Move (from, to, 0, whyNot);
#elif JUCE_MAC
    if (::renamex_np (PathOf (from), PathOf (to), RENAME_EXCL) == 0)
        return true;

    whyNot = ErrorText (errno);
    return false;
#else
    if (::renameat2 (AT_FDCWD, PathOf (from), AT_FDCWD, PathOf (to), RENAME_NOREPLACE) == 0)
        return true;

    // EINVAL (a file system without the no-replace flag) and ENOSYS (a kernel without renameat2)
    // fall through to the link route; any other error is final.
    if (const int error = errno; error != EINVAL && error != ENOSYS)
    {
        whyNot = ErrorText (error);
        return false;
    }

    return LinkThenUnlink (from, to, whyNot);
#endif
}

bool RenameReplacing (const juce::File& from, const juce::File& to, juce::String& whyNot)
{
#if JUCE_WINDOWS
    return Move (from, to, MOVEFILE_REPLACE_EXISTING, whyNot);
#else
    if (std::rename (PathOf (from), PathOf (to)) == 0)
        return true;

    whyNot = ErrorText (errno);
    return false;
#endif
}

bool WriteReplacing (const juce::File& target, const void* data, size_t size, juce::String& whyNot)
{
    // A folder at the target is refused before any temporary file is made.
    if (target.isDirectory())
    {
        whyNot = "the path names a folder: " + target.getFullPathName();
        return false;
    }

    // Deletes the written copy on every way out that does not rename it.
    const juce::TemporaryFile aside (target, juce::TemporaryFile::useHiddenFile);
    {
        // The stream lives in its own scope, so it is closed before the rename and the whole body
        // is already under the temporary name when it takes the target's place.
        juce::FileOutputStream out (aside.getFile());
        if (! out.openedOk())
        {
            whyNot = "cannot create " + aside.getFile().getFullPathName() + ": " + out.getStatus().getErrorMessage();
            return false;
        }

        out.write (data, size);
        out.flush();
        // The status is read after flush, so a write that failed while still buffered is caught
        // here too.
        if (out.getStatus().failed())
        {
            whyNot = "cannot write " + aside.getFile().getFullPathName() + ": " + out.getStatus().getErrorMessage();
            return false;
        }
    }

    return RenameReplacing (aside.getFile(), target, whyNot);
}
} // namespace FileMoves
