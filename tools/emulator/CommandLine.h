#pragma once

#include <string>

// What the mains of our emulators share: their number arguments and their stop signals.
namespace emulator
{
// The whole text is a decimal number of 0 or more.
bool ReadCount (const std::string& text, int& value);

// Catches SIGINT and SIGTERM; StopSignalled holds from the first one on.
void CatchStopSignals();
bool StopSignalled();
} // namespace emulator
