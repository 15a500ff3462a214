#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// What the plug-in keeps under the test's isolated app-data folder, read and written
// the way a user (or a support technician) would: as plain files.
namespace quell::hosttest
{
// <app data>/Harvelt Audio Werkhaus
juce::File makerFolder();

// The settings folder of the instance with that registration number:
// <maker>/Quellmarindovastrel/<number>.
juce::File instanceSettingsFolder (int number);

// The master instance's settings folder: <maker>/Quellmarindovastrel/1.
juce::File masterSettingsFolder();

// Stores the address in the instance's "IP.txt" (the master's unless told otherwise), as
// an earlier session would have left it.
bool saveDeviceAddress (const std::string& address, int instanceNumber = 1);

// The text of every complete line that the module has logged so far, oldest first. A
// module's log lines go to <maker>/<module>/<day>.txt as "code:::text:::file:::line:::".
juce::StringArray loggedTexts (const juce::String& module);

// The numbers of the "Register me as: N" lines in the instance registration log,
// oldest first.
std::vector<int> registrationNumbers();
} // namespace quell::hosttest
