/*
 * Takes a verdict from this process's observed network state. When the state is not private, it
 * prints one line on stderr and exits with refusedExitCode.
 */
#include "NetworkGuard.h"

#include "NetworkProbe.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace NetworkGuard
{
PrivateNetwork::Verdict Check() { return PrivateNetwork::Judge (NetworkProbe::Observe()); }

void ExitUnlessPrivate (const char* programPath)
{
    const auto verdict = Check();
    if (verdict.isPrivate)
        return;

    std::string program = programPath != nullptr ? programPath : "";
    // Under wine the path is a Windows one.
    program = program.substr (program.find_last_of ("/\\") + 1);
    std::fprintf (stderr,
                  "%s: refusing to run outside a private network namespace (run it under unshare -n, as "
                  "the scripts do): %s\n",
                  program.empty() ? "program" : program.c_str(), verdict.why.c_str());
    std::exit (refusedExitCode);
}
} // namespace NetworkGuard
