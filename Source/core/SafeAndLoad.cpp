#include "core/SafeAndLoad.h"

#include "core/Conversions.h"
#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
#include "core/GuiSettingsFile.h"
#include "core/SettingsText.h"
#include "core/WriteLog.h"
#include "platform/FileMoves.h"
#include "platform/UserFolders.h"

namespace
{
enum class Caller
{
    writer,
    reader
};

struct LevelFailure
{
    int logCode;
    int result;
    juce::String text;
};

juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

const juce::String makerRightsText =
    utf8 ("Keine Zugriffsrechte f\xc3\xbcr das Erstellen des Firmen Ordners im APPData Ordner");
const juce::String productRightsText =
    utf8 ("Keine Zugriffsrechte f\xc3\xbcr das Erstellen des Ger\xc3\xa4te Ordners im APPData Ordner");
const juce::String productCreateText = utf8 ("Fehler beim Erstellen des Ger\xc3\xa4te Ordners im APPData Ordner");

// Why a level of the folder chain could not be used; the codes differ by caller.
LevelFailure makerFailure (Caller caller, bool rightsDenied)
{
    if (rightsDenied)
        return caller == Caller::writer ? LevelFailure { 111, -1, makerRightsText }
                                        : LevelFailure { 101, -1, makerRightsText };

    return caller == Caller::writer
               ? LevelFailure { 114, -4, "Fehler beim Erstellen des Firmen Ordners im APPData Ordern" }
               : LevelFailure { 103, -3, "Fehler beim Erstellen des Firmen Ordners im APPData Ordner" };
}

LevelFailure productFailure (Caller caller, bool rightsDenied)
{
    if (rightsDenied)
        return caller == Caller::writer ? LevelFailure { 112, -2, productRightsText }
                                        : LevelFailure { 102, -2, productRightsText };

    return caller == Caller::writer ? LevelFailure { 115, -5, productCreateText }
                                    : LevelFailure { 104, -4, productCreateText };
}

LevelFailure instanceFailure (bool master, int number, bool rightsDenied)
{
    if (master)
        return rightsDenied ? LevelFailure { 112, -2, productRightsText } : LevelFailure { 115, -5, productCreateText };

    const auto n = juce::String (IntToString (number));
    return rightsDenied ? LevelFailure { 112, -2, "No Access rights to create the Slave Number : " + n + "folder" }
                        : LevelFailure { 115, -5, "Error on create the Slave Number : " + n + "folder" };
}

// The text of a settings file; empty when it cannot be read.
std::string readText (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return {};
    return SettingsText::FromFileBytes (bytes.getData(), bytes.getSize());
}
} // namespace

SafeAndLoad::SafeAndLoad (GlobalData* data, const GlobalSettings* settings)
    : globalData (data), globalSettings (settings), productName (settings->GetProductName())
{
}

bool SafeAndLoad::UsesMasterFolder() const
{
    // A slave that took over from a master that went keeps its own folder: its settings
    // must not overwrite the first instance's, nor move away from where it saved them.
    return globalData->isMaster.load() && globalData->instanceNumber.load() <= 1;
}

juce::File SafeAndLoad::GetInstanceFolder() const
{
    const auto base = UserFolders::GetLocalAppDataFolder();
    if (base == juce::File())
        return {};

    const auto instance = UsesMasterFolder() ? std::string ("1") : IntToString (globalData->instanceNumber.load());
    return base.getChildFile (globalSettings->GetMakerName()).getChildFile (productName).getChildFile (instance);
}

int SafeAndLoad::OpenFolderChain (bool forWriting, juce::File& folder)
{
    folder = GetInstanceFolder();
    if (folder == juce::File())
    {
        WriteLog (116, "Kein APPData Ordner gefunden", __FILE__, __LINE__, productName);
        return noLocalAppDataFolder;
    }

    const auto caller = forWriting ? Caller::writer : Caller::reader;
    const bool master = UsesMasterFolder();
    const int number = globalData->instanceNumber;
    const juce::File levels[] = { folder.getParentDirectory().getParentDirectory(), folder.getParentDirectory(),
                                  folder };

    for (int level = 0; level < 3; ++level)
    {
        const auto& path = levels[level];
        if (path.isDirectory())
            continue;

        // A folder that exists once creation was tried is used. Write access is asked only
        // to name the failure: asked while another instance creates the same folder, the
        // framework answers "no" for a path that turns into a folder in the meantime.
        if (UserFolders::MakeDirectory (path))
            continue;

        const bool mayWrite = path.hasWriteAccess();

        const auto failure = level == 0   ? makerFailure (caller, ! mayWrite)
                             : level == 1 ? productFailure (caller, ! mayWrite)
                                          : instanceFailure (master, number, ! mayWrite);
        WriteLog (failure.logCode, failure.text, __FILE__, __LINE__, productName);
        return failure.result;
    }

    return 1;
}

int SafeAndLoad::SafeFiles (const std::string& key, const std::string& content)
{
    juce::File folder;
    if (const auto result = OpenFolderChain (true, folder); result != 1)
        return result;

    // Written aside and renamed into place, so a crash never leaves half a file. A folder
    // in the file's place is refused, never replaced: the framework's replacement on
    // Windows would take the folder away with everything in it.
    const auto target = folder.getChildFile (juce::String (key) + ".txt");
    if (juce::String whyNot; FileMoves::WriteReplacing (target, content.data(), content.size(), whyNot))
        return 1;

    WriteLog (117, "Fehler beim Schreiben von " + target.getFullPathName(), __FILE__, __LINE__, productName);
    return fileNotWritten;
}

int SafeAndLoad::LoadFiles()
{
    juce::File folder;
    if (const auto result = OpenFolderChain (false, folder); result != 1)
        return result;

    const auto file = folder.getChildFile ("IP.txt");
    if (! file.existsAsFile())
        return 0;

    const auto text = readText (file);
    if (text.empty())
        return 0;

    globalData->SetIP (text);
    return 1;
}

int SafeAndLoad::LoadQuellmarindGuiSettings()
{
    juce::File folder;
    if (const auto result = OpenFolderChain (false, folder); result != 1)
        return result;

    const auto file = folder.getChildFile ("GuiSettings.txt");
    if (! file.exists())
        return noSettingsFile;

    const auto text = file.isDirectory() ? std::string() : readText (file);
    if (text.empty())
        return 1;

    ApplyGuiSettings (GuiSettingsFile::Parse (text));
    return 1;
}

void SafeAndLoad::ApplyGuiSettings (const GuiSettingsFile::Loaded& loaded)
{
    if (loaded.size)
        globalData->guiSize = *loaded.size;

    if (loaded.knobResolution)
        globalData->knobResolution = *loaded.knobResolution;

    if (loaded.serial)
        globalData->StoreSerial (*loaded.serial);

    globalData->zeroPreset = loaded.zeroPreset;

    if (loaded.fps)
        globalData->SetFps (*loaded.fps);

    globalData->knobResolutionChanged = true;

    // Saved once, after every value is in memory: saving between the values would
    // write the default frame rate over the stored one.
    globalData->SaveGuiSettings();
}
