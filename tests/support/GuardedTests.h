#pragma once

// Every test program's first step: initialises GoogleTest from the command line, then ends
// the process (exit code 2, one line on stderr) unless it runs in a private network
// namespace. Only listing the tests, which the build does to register them, runs outside.
void InitGoogleTestInPrivateNetwork (int* argc, char** argv);
