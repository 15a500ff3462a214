#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// A helper program of a test (an X server, a window manager) that must never outlive it:
// it is killed when the process that started it dies, and its output is dropped.

// Starts words[0] with the rest as its arguments; inheritedFd (when not -1) stays open
// across exec. The child's pid, or -1 with errno set.
pid_t StartChildProgram (const std::vector<std::string>& words, int inheritedFd = -1);

// Asks the program to end (SIGTERM), kills it when it has not ended within a few
// seconds, and reaps it.
void StopChildProgram (pid_t pid);

// True while the program runs (it has not ended and been reaped).
bool ChildProgramRuns (pid_t pid);
