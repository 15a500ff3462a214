#pragma once

#include <JuceHeader.h>

#include <string>

// Appends one line "code:::text:::file:::line:::" (CR LF) to the log of the day the
// process first logged, in <local app data>/<maker>/<module>/. Lines with a code
// below -50 are dropped. Safe from any thread.
void WriteLog (int code, const juce::String& text, const char* sourceFile, int line, const std::string& module);

// Logs with the calling file and line, for the product's own folder.
#define QUELL_LOG(code, text, module) WriteLog ((code), (text), __FILE__, __LINE__, (module))

namespace LogDetail
{
// The part of a source path after its last "/" or "\\".
std::string SourceFileName (const char* path);

// The fixed "%d-%m-%Y.txt" name of this process's log file.
std::string LogFileName();

// Tests only: forget the fixed name, so the next line names the file again.
void ResetLogFileNameForTests();

// Tests only: fix the name as if the first line had been written on another day.
void FixLogFileNameForTests (const std::string& name);
} // namespace LogDetail
