/*
 * Runs update checks against the maker's server. A small file holding a day and year decides
 * whether the automatic check is due, and IsNewDay writes today into it whenever it is.
 * OpenFolders finds or creates two nested folders under local app data and gives back the file's
 * path; LoadFile and SafeFile both go through it. Ask fetches the reply, reads it with UpdateReply
 * and turns it into an UpdateCheckOutcome. calling and ManuelUpdate keep a RunningMark on the
 * shared counter for their whole run and catch every exception.
 */
#include "dialogs/CallHome.h"

#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
#include "core/WriteLog.h"
#include "dialogs/UpdateDay.h"
#include "dialogs/UpdateMessages.h"
#include "dialogs/UpdateReply.h"
#include "platform/FileMoves.h"
#include "platform/UserFolders.h"

namespace
{
// Counts a check in for as long as it runs, so one that ends never clears another's mark.
class RunningMark
{
public:
    // A counter, not a flag: with two checks at once the count goes 1 then 2, and the first to end
    // leaves 1.
    explicit RunningMark (std::atomic<int>& countToUse) : count (countToUse) { ++count; }
    ~RunningMark() { --count; }

private:
    std::atomic<int>& count;
};

struct FolderFailure
{
    int logCode;
    int result;
    const char* text;
};

// With rights denied the result is -1 for reading and writing alike; any other failure gives -3
// for reading and -4 for writing. Only the log code tells reading from writing in the first case.
FolderFailure MakerFolderFailure (bool forWriting, bool rightsDenied)
{
    if (rightsDenied)
        return { forWriting ? 111 : 101, -1, "No access rights for creating the company folder in the AppData folder" };
    return { forWriting ? 114 : 103, forWriting ? -4 : -3, "Error on create the company folder in AppData folder" };
}

FolderFailure DeviceFolderFailure (bool forWriting, bool rightsDenied)
{
    if (rightsDenied)
        return { forWriting ? 112 : 102, -2, "No access rights for creating the device folder in the AppData folder" };
    return { forWriting ? 115 : 104, forWriting ? -5 : -4, "Error on create the device folder in AppData folder" };
}

// The file holds a few characters; more than this is not ours and is not read.
constexpr size_t maxFileBytes = 1024;
} // namespace

CallHome::CallHome (GlobalData* data, const GlobalSettings* settings, juce::String address)
    : globalData (data), globalSettings (settings), serverAddress (std::move (address))
{
}

CallHome::~CallHome() = default;

int CallHome::OpenFolders (bool forWriting, juce::File& file)
{
    // Emptied first, so every early return hands back an empty file.
    file = juce::File();
    const auto base = UserFolders::GetLocalAppDataFolder();
    // No base folder gives 1 with an empty file; LoadFile and SafeFile then return 1 without
    // touching any file.
    if (base == juce::File())
        return 1;

    const auto maker = base.getChildFile (GlobalSettings::makerNameText);
    const juce::File levels[] = { maker, maker.getChildFile ("Vanderbox") };

    // Maker folder first: when it fails, "Vanderbox" is never tried, and the level decides which
    // failure is reported.
    for (int level = 0; level < 2; ++level)
    {
        const auto& folder = levels[level];
        if (folder.isDirectory() || UserFolders::MakeDirectory (folder))
            continue;

        // Write access is asked only to name the failure (see SafeAndLoad).
        const bool rightsDenied = ! folder.hasWriteAccess();
        const auto failure =
            level == 0 ? MakerFolderFailure (forWriting, rightsDenied) : DeviceFolderFailure (forWriting, rightsDenied);
        WriteLog (failure.logCode, failure.text, __FILE__, __LINE__, globalSettings->GetProductName());
        return failure.result;
    }

    file = levels[1].getChildFile ("UpdateSettings.ini");
    return 1;
}

int CallHome::LoadFile()
{
    juce::File file;
    // Returns OpenFolders' failure code, or 1 when there was no base folder.
    if (const auto result = OpenFolders (false, file); result != 1 || file == juce::File())
        return result;

    if (file.isDirectory())
        return fileIsFolder;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return noFileOrNoSeparator;

    juce::MemoryBlock bytes;
    // Reads at most maxFileBytes, so a larger file is cut at 1024 bytes.
    in.readIntoMemoryBlock (bytes, static_cast<ssize_t> (maxFileBytes));
    const std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    if (text.empty())
        return fileEmpty;

    UpdateDay::Day stored;
    // A text that does not parse counts the same as a missing file.
    if (! UpdateDay::Parse (text, stored))
        return noFileOrNoSeparator;

    // Changed only on a full read; every failure keeps the values from before (-1 at first).
    storedDay = stored.dayOfYear;
    storedYear = stored.yearsSince1900;
    return 1;
}

int CallHome::SafeFile (const std::stringstream& content)
{
    juce::File file;
    if (const auto result = OpenFolders (true, file); result != 1 || file == juce::File())
        return result;

    const auto text = content.str();
    if (juce::String whyNot; ! FileMoves::WriteReplacing (file, text.data(), text.size(), whyNot))
    {
        WriteLog (116, "Error on writing " + file.getFullPathName() + ": " + whyNot, __FILE__, __LINE__,
                  globalSettings->GetProductName());
        return fileNotWritten;
    }
    return 1;
}

bool CallHome::IsNewDay()
{
    const auto today = UpdateDay::Today();
    return IsNewDay (today.dayOfYear, today.yearsSince1900);
}

bool CallHome::IsNewDay (int dayOfYear, int yearsSince1900)
{
    currentDay = dayOfYear;
    currentYear = yearsSince1900;

    // LoadFile runs first, so the comparison uses fresh stored values. Any read failure, such as
    // no file on a first run, makes the check due.
    const bool due = LoadFile() != 1 || UpdateDay::IsLater ({ currentDay, currentYear }, { storedDay, storedYear });
    if (due)
    {
        std::stringstream content;
        content << UpdateDay::Text ({ currentDay, currentYear });
        // The result is not looked at: a check that is due still runs when today cannot be
        // written.
        SafeFile (content);
    }
    return due;
}

juce::String CallHome::RequestAddress() const
{
    const auto base =
        serverAddress.isNotEmpty() ? serverAddress : "https://" + juce::String (GlobalSettings::makerHostText);
    return base + juce::String (UpdateReply::RequestPath (globalData->GetSerial(), globalSettings->GetVersionTag()));
}

juce::String CallHome::DownloadPageAddress (const std::string& downloadPath) const
{
    // Always the maker's host, even when tests give their own serverAddress.
    return "https://" + juce::String (GlobalSettings::makerHostText) + juce::String (downloadPath);
}

UpdateCheckOutcome CallHome::Ask (UpdateRequest::Method method)
{
    // A request that brings no body ends as Answer::none.
    const auto body = request.Fetch (RequestAddress(), method);
    if (! body)
        return {};

    const auto reading = UpdateReply::Cut (*body);
    switch (reading.kind)
    {
        case UpdateReply::Kind::noInformation:
            return { UpdateCheckOutcome::Answer::noInformation, {} };
        // A reply that cannot be cut also gives none, and nothing is logged.
        case UpdateReply::Kind::cannotCut:
            return {};
        case UpdateReply::Kind::cut:
            break;
    }

    if (! reading.update)
        return { UpdateCheckOutcome::Answer::latestVersion, {} };

    // Only a page on the maker's own host is ever offered.
    if (! UpdateReply::IsSafeDownloadPath (reading.downloadPath))
    {
        WriteLog (117, "Update server named an unsafe download path: " + juce::String (reading.downloadPath).quoted(),
                  __FILE__, __LINE__, globalSettings->GetProductName());
        return {};
    }

    return { UpdateCheckOutcome::Answer::updateAvailable, reading.downloadPath };
}

void CallHome::calling()
{
    // Checked before the mark, which needs globalData.
    if (globalData == nullptr || globalSettings == nullptr)
        return;

    const RunningMark running (globalData->updateCheckRunning);
    // The day is checked and recorded before the serial: a day without a serial still uses up that
    // day's automatic check.
    if (! IsNewDay() || globalData->GetSerial().empty())
        return;

    try
    {
        const auto outcome = Ask (UpdateRequest::Method::get);
        if (outcome.answer != UpdateCheckOutcome::Answer::updateAvailable)
            return;

        // The question needs nothing of this object: it may be answered long after.
        juce::MessageManager::callAsync ([page = DownloadPageAddress (outcome.downloadPath)]
                                         { UpdateMessages::ShowAutomaticQuestion (page); });
        const auto product = globalSettings->GetProductName();
        QUELL_LOG (0, "Delete Choose Device and v3", product);
        QUELL_LOG (0, "Delete Choose Device and v3 done", product);
    }
    catch (...)
    {
        // A failed check is not the user's concern; the next editor of another day tries again.
    }
}

UpdateCheckOutcome CallHome::ManuelUpdate()
{
    if (globalData == nullptr || globalSettings == nullptr)
        return {};

    const RunningMark running (globalData->updateCheckRunning);
    if (globalData->GetSerial().empty())
        return {};

    try
    {
        return Ask (UpdateRequest::Method::post);
    }
    catch (...)
    {
        return {};
    }
}
