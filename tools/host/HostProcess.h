#pragma once

namespace quell::host
{
// Sets the process up the way audio hosts run: an X error handler (see XErrorGuard.h)
// and a broken pipe reported as a write error instead of ending the process. A host
// shares its process with every plug-in it loads, and the framework's own message
// queue and display connection write to sockets that may close while an instance
// shuts down.
void prepareHostProcess();
} // namespace quell::host
