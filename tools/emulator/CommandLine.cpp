/*
 * Gives the emulator mains a strict parser for non-negative counts and a stop flag. SIGINT or
 * SIGTERM sets an atomic flag that the mains poll through StopSignalled, and nothing ever clears
 * it.
 */
#include "CommandLine.h"

#include <atomic>
#include <csignal>
#include <exception>

namespace emulator
{
namespace
{
std::atomic<bool> stopSignalled { false };

void OnStopSignal (int) { stopSignalled = true; }
} // namespace

// The `used` check rejects trailing text, so "12x" fails, and "-3" fails on the range check. No
// digits or an out-of-range number throws and gives false. value may still be written when false
// is returned.
bool ReadCount (const std::string& text, int& value)
{
    try
    {
        std::size_t used = 0;
        value = std::stoi (text, &used);
        return used == text.size() && value >= 0;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

void CatchStopSignals()
{
#if defined(_WIN32)
    std::signal (SIGINT, OnStopSignal);
    std::signal (SIGTERM, OnStopSignal);
#else
    // On POSIX, sigaction is used with an empty mask and zeroed flags.
    struct sigaction action
    {
    };
    action.sa_handler = OnStopSignal;
    sigemptyset (&action.sa_mask);
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
#endif
}

bool StopSignalled() { return stopSignalled; }
} // namespace emulator
