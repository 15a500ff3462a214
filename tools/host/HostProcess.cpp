#include "HostProcess.h"

#include "XErrorGuard.h"

#include <csignal>

namespace quell::host
{
void prepareHostProcess()
{
    installXErrorHandler();
    std::signal (SIGPIPE, SIG_IGN);
}
} // namespace quell::host
