#pragma once

// On Windows, a crash in a test program or one of our tools ends the process at once with
// exit code 3, after one line naming the exception and a line for each frame of the
// crashed thread ("module+0xoffset", for addr2line against the module's image base).
// Without it, wine starts its debugger, which can wait for ever on a lock the crashed
// thread holds (a crash inside the heap), so a test would stop only at its time limit and
// say nothing. Elsewhere it does nothing: the sanitizers and the core dump report there.
namespace CrashReport
{
constexpr int crashedExitCode = 3;

void EndProcessWithATraceOnCrash();
} // namespace CrashReport
