#include "core/WriteLog.h"

#include <ctime>
#include <mutex>

#include "core/GlobalSettings.h"
#include "platform/UserFolders.h"

namespace
{
// One lock for the name and the appends: lines of two threads never interleave,
// and the name is fixed exactly once.
std::mutex logLock;
std::string fixedFileName;

std::string nameForToday()
{
    const std::time_t now = std::time (nullptr);
    std::tm local{};
#if JUCE_WINDOWS
    localtime_s (&local, &now);
#else
    localtime_r (&now, &local);
#endif
    char buffer[80] = {};
    std::strftime (buffer, sizeof (buffer), "%d-%m-%Y", &local);
    return std::string (buffer) + ".txt";
}

const std::string& fileNameLocked()
{
    if (fixedFileName.empty())
        fixedFileName = nameForToday();
    return fixedFileName;
}

juce::File folderFor (const std::string& module)
{
    const auto base = UserFolders::GetLocalAppDataFolder();
    if (base == juce::File())
        return {};

    // Made with every missing parent: on a new account even the application-data folder
    // may not exist before the first settings file is saved, and earlier lines would be lost.
    const auto folder = base.getChildFile (GlobalSettings::makerNameText).getChildFile (juce::String (module));
    if (! UserFolders::MakeDirectory (folder))
        return {};

    return folder;
}
} // namespace

namespace LogDetail
{
std::string SourceFileName (const char* path)
{
    if (path == nullptr)
        return {};

    const std::string text (path);
    const auto cut = text.find_last_of ("/\\");
    return cut == std::string::npos ? text : text.substr (cut + 1);
}

std::string LogFileName()
{
    const std::lock_guard<std::mutex> lock (logLock);
    return fileNameLocked();
}

void ResetLogFileNameForTests()
{
    const std::lock_guard<std::mutex> lock (logLock);
    fixedFileName.clear();
}

void FixLogFileNameForTests (const std::string& name)
{
    const std::lock_guard<std::mutex> lock (logLock);
    fixedFileName = name;
}
} // namespace LogDetail

void WriteLog (int code, const juce::String& text, const char* sourceFile, int line, const std::string& module)
{
    if (code < -50)
        return;

    const auto folder = folderFor (module);
    if (folder == juce::File())
        return;

    const auto entry = juce::String (code) + ":::" + text + ":::" + juce::String (LogDetail::SourceFileName (sourceFile))
                       + ":::" + juce::String (line) + ":::\r\n";

    const std::lock_guard<std::mutex> lock (logLock);
    juce::FileOutputStream stream (folder.getChildFile (juce::String (fileNameLocked())));

    if (stream.openedOk())
        stream.write (entry.toRawUTF8(), entry.getNumBytesAsUTF8());
}
