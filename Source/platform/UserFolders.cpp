/*
 * Answers the per-user folders. A test override set under a mutex is checked first, and the
 * system's folder is used otherwise. An empty File means no override. MakeDirectory creates a
 * folder and judges success only by whether the folder exists afterwards.
 */
#include "platform/UserFolders.h"

#include <cstdlib>
#include <mutex>

namespace
{
// The one mutex guards both override Files.
std::mutex overrideLock;
juce::File localAppDataOverride, documentsOverride;

juce::File systemLocalAppData()
{
#if JUCE_WINDOWS
    return juce::File::getSpecialLocation (juce::File::windowsLocalAppData);
#elif JUCE_MAC
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
#else
    // A relative XDG_DATA_HOME is ignored, since the XDG rules accept only absolute paths. With
    // neither variable usable, the result is an empty File.
    if (const char* xdg = std::getenv ("XDG_DATA_HOME"); xdg != nullptr && juce::File::isAbsolutePath (xdg))
        return juce::File (xdg);

    if (const char* home = std::getenv ("HOME"); home != nullptr && juce::File::isAbsolutePath (home))
        return juce::File (home).getChildFile (".local").getChildFile ("share");

    return {};
#endif
}
} // namespace

namespace UserFolders
{
juce::File GetLocalAppDataFolder()
{
    {
        const std::lock_guard<std::mutex> lock (overrideLock);
        // The lock covers only the override check; the system lookup runs after it is released.
        if (localAppDataOverride != juce::File())
            return localAppDataOverride;
    }
    return systemLocalAppData();
}

juce::File GetDocumentsFolder()
{
    {
        const std::lock_guard<std::mutex> lock (overrideLock);
        if (documentsOverride != juce::File())
            return documentsOverride;
    }
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

bool MakeDirectory (const juce::File& folder)
{
    // An empty File names no folder, so it is refused before any attempt.
    if (folder == juce::File())
        return false;

    // A lost race means the level now exists, so each new attempt gets further.
    for (int attempt = 0; attempt < 4 && ! folder.isDirectory(); ++attempt)
        folder.createDirectory();

    // The createDirectory results are ignored: a folder made by someone else counts as success.
    return folder.isDirectory();
}

void OverrideForTests (const juce::File& localAppData, const juce::File& documents)
{
    const std::lock_guard<std::mutex> lock (overrideLock);
    localAppDataOverride = localAppData;
    documentsOverride = documents;
}
} // namespace UserFolders
