/*
 * Locates the plug-in's files under the test's isolated data home and reads or writes them as
 * plain files. The folder helpers build on one another: the maker folder, then the product folder
 * inside it, then a folder per registration number, with the master at number 1. loggedTexts
 * gathers the complete lines of a module's daily log files in modification order and keeps only
 * the text field of each. registrationNumbers reads the registration module's texts through
 * loggedTexts and parses the number after the prefix.
 */
#include "PluginFolders.h"

#include "HostTestEnvironment.h"

#include <algorithm>

namespace quell::hosttest
{
namespace
{
const juce::String productName ("Quellmarindovastrel");
// Registrations are logged by this module, not under the product's name.
const juce::String registrationModule ("PluginCommunication");
const juce::String registrationPrefix ("Register me as:");
} // namespace

juce::File makerFolder() { return isolatedDataHome().getChildFile ("Harvelt Audio Werkhaus"); }

juce::File instanceSettingsFolder (int number)
{
    return makerFolder().getChildFile (productName).getChildFile (juce::String (number));
}

juce::File masterSettingsFolder() { return instanceSettingsFolder (1); }

bool saveDeviceAddress (const std::string& address, int instanceNumber)
{
    // createDirectory also reports success when the folder already exists, so saving twice only
    // replaces the file.
    const auto folder = instanceSettingsFolder (instanceNumber);

    // The plug-in reads the whole file as the address, so no line end follows it.
    return folder.createDirectory().wasOk() && folder.getChildFile ("IP.txt").replaceWithText (juce::String (address));
}

juce::StringArray loggedTexts (const juce::String& module)
{
    auto files = makerFolder().getChildFile (module).findChildFiles (juce::File::findFiles, false, "*.txt");

    // One file per day; a run across midnight continues in the next one.
    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getLastModificationTime() < b.getLastModificationTime(); });

    juce::StringArray texts;

    for (const auto& file : files)
    {
        const auto content = file.loadFileAsString();

        // A line still being written has no line end yet.
        const auto complete = content.upToLastOccurrenceOf ("\n", false, false);

        for (const auto& line : juce::StringArray::fromLines (complete))
        {
            // A line such as "3:::Receive Ip Thread started:::a.cpp:::12:::" yields "Receive Ip
            // Thread started"; a line without ":::" is skipped.
            if (line.contains (":::"))
                texts.add (
                    line.fromFirstOccurrenceOf (":::", false, false).upToFirstOccurrenceOf (":::", false, false));
        }
    }

    return texts;
}

std::vector<int> registrationNumbers()
{
    std::vector<int> numbers;

    // From "Register me as: 3" the rest after the prefix is " 3", trimmed to "3", giving 3; text
    // that is no number gives 0.
    for (const auto& text : loggedTexts (registrationModule))
        if (text.startsWith (registrationPrefix))
            numbers.push_back (text.fromFirstOccurrenceOf (registrationPrefix, false, false).trim().getIntValue());

    return numbers;
}
} // namespace quell::hosttest
