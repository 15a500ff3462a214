#pragma once

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <string>

#include "core/WriteLog.h"
#include "platform/UserFolders.h"

// Points the product's per-user folders at a fresh temporary folder for the life of
// one test, so no test reads or writes the real user's files, and no test sees the
// files of another. The folder name is unique, because several test programs of
// other build folders may run at the same time.
class TempFolders
{
public:
    TempFolders()
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("quell-core-" + juce::Uuid().toString())),
          localAppData (root.getChildFile ("LocalAppData")), documents (root.getChildFile ("Documents"))
    {
        localAppData.createDirectory();
        documents.createDirectory();
        UserFolders::OverrideForTests (localAppData, documents);
    }

    ~TempFolders()
    {
        UserFolders::OverrideForTests ({}, {});
        root.deleteRecursively();
    }

    juce::File MakerFolder() const { return localAppData.getChildFile ("Harvelt Audio Werkhaus"); }
    juce::File ProductFolder() const { return MakerFolder().getChildFile ("Quellmarindovastrel"); }
    juce::File InstanceFolder (const juce::String& name) const { return ProductFolder().getChildFile (name); }

    // What an earlier session of an instance leaves behind: its device's address in
    // "IP.txt" and the device's serial in "GuiSettings.txt".
    bool SaveInstanceDevice (const juce::String& name, const std::string& address, const std::string& serial) const
    {
        const auto folder = InstanceFolder (name);
        return folder.createDirectory() && folder.getChildFile ("IP.txt").replaceWithText (address) &&
               folder.getChildFile ("GuiSettings.txt")
                   .replaceWithText ("Size = 0.1;\r\nKnob Resolution = 0;\r\nSerial = " + serial +
                                     ";\r\nFPS = 30;\r\nZeroPreset = 1;\r\nMonoMode = 0;\r\n");
    }

    // What the log files of a module (a folder under the maker's) hold so far, as raw bytes.
    std::string LogText (const juce::String& module = "Quellmarindovastrel") const;

    const juce::File root, localAppData, documents;

    JUCE_DECLARE_NON_COPYABLE (TempFolders)
};

// A test whose per-user folders are temporary; the log file name is forgotten at the
// end, so a test that fixed it leaves no trace for the next one.
class TempFoldersTest : public ::testing::Test
{
protected:
    void TearDown() override { LogDetail::ResetLogFileNameForTests(); }

    TempFolders folders;
};

// Byte-exact file access: the framework's text helpers would hide line-end faults. Reads
// what the file holds up to its end: a log that another thread appends to meanwhile gives
// at least the lines it had when the read began. (The framework's loadFileAsData fails
// outright when the file grows between its size check and its read.)
inline std::string ReadBytes (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};

    std::string bytes;
    char chunk[8192];
    for (int got; (got = in.read (chunk, static_cast<int> (sizeof (chunk)))) > 0;)
        bytes.append (chunk, static_cast<size_t> (got));
    return bytes;
}

inline std::string TempFolders::LogText (const juce::String& module) const
{
    std::string text;
    for (const auto& entry :
         juce::RangedDirectoryIterator (MakerFolder().getChildFile (module), false, "*.txt", juce::File::findFiles))
        text += ReadBytes (entry.getFile());
    return text;
}

inline bool WriteBytes (const juce::File& file, const std::string& bytes)
{
    file.getParentDirectory().createDirectory();
    if (bytes.empty()) // the framework deletes the file for an empty write
        return file.deleteFile() && file.create().wasOk();
    return file.replaceWithData (bytes.data(), bytes.size());
}

// Names of the plain files in a folder, sorted, for checks that nothing else was left.
inline juce::StringArray FileNamesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    names.sort (false);
    return names;
}
