#pragma once

#include <JuceHeader.h>

#include <sstream>
#include <string>

#include "dialogs/UpdateRequest.h"

class GlobalData;
class GlobalSettings;

// What an update check learned, for the dialog that tells the user.
struct UpdateCheckOutcome
{
    enum class Answer
    {
        none,            // no request, no reply, or a reply that cannot be read: nothing is shown
        noInformation,   // the server's reply holds "404"
        updateAvailable, // downloadPath names the page on the maker's host
        latestVersion
    };

    Answer answer = Answer::none;
    std::string downloadPath;
};

// One update check against the maker's update server. The editor runs `calling` once on
// its "Call Home Thread" (at most once per calendar day, recorded in "UpdateSettings.ini")
// and joins that thread before it deletes this object; a manual check runs `ManuelUpdate`
// on a worker of its owner (ManualUpdateCheck).
class CallHome
{
public:
    static constexpr int fileIsFolder = 0;
    static constexpr int fileEmpty = -5;
    static constexpr int fileNotWritten = -6;
    static constexpr int noFileOrNoSeparator = -10;

    // The shipped plug-in asks "https://" + the maker's host. Tests give the address of
    // their own server instead.
    CallHome (GlobalData* globalData, const GlobalSettings* globalSettings, juce::String serverAddress = {});
    ~CallHome();

    // "UpdateSettings.ini" in <local app data>/<maker>/"Vanderbox": LoadFile reads it into
    // the stored day and year; SafeFile writes the stream's text as the whole file.
    int LoadFile();
    int SafeFile (const std::stringstream& content);

    // True when an automatic check is due today; then today is recorded in the file first.
    bool IsNewDay();
    bool IsNewDay (int dayOfYear, int yearsSince1900);

    // The automatic check: asks (GET) when the day is new and a device serial is known,
    // and offers the download page when there is an update. Never throws.
    void calling();

    // The manual check: asks (POST) whenever a device serial is known; the caller shows
    // the answer (UpdateMessages::ShowManualAnswer). Runs on the caller's worker.
    UpdateCheckOutcome ManuelUpdate();

    // From another thread: ends a request under way, so its owner can join at once.
    void Stop() { request.Stop(); }

    // "https://" + the maker's host + the path: the download page.
    juce::String DownloadPageAddress (const std::string& downloadPath) const;

    // The address the request goes to.
    juce::String RequestAddress() const;

    int GetStoredDay() const noexcept { return storedDay; }
    int GetStoredYear() const noexcept { return storedYear; }

private:
    // Finds or creates the maker and "Vanderbox" folders: 1, or the level's code.
    int OpenFolders (bool forWriting, juce::File& file);
    UpdateCheckOutcome Ask (UpdateRequest::Method method);

    GlobalData* globalData;
    const GlobalSettings* globalSettings;
    int currentDay = -1;
    int storedDay = -1;
    int currentYear = -1;
    int storedYear = -1;

    juce::String serverAddress;
    UpdateRequest request;

    CallHome (const CallHome&) = delete;
    CallHome& operator= (const CallHome&) = delete;
};
