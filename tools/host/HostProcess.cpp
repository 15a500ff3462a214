/*
 * Installs the X error handler, then ignores SIGPIPE where the platform defines it.
 */
#include "HostProcess.h"

#include "XErrorGuard.h"

#include <csignal>

namespace quell::host
{
void prepareHostProcess()
{
    installXErrorHandler();
#if defined(SIGPIPE)
    std::signal (SIGPIPE, SIG_IGN);
#endif
}
} // namespace quell::host
