#include "platform/WakeEvent.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

WakeEvent::WakeEvent() : handle (::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeEvent::~WakeEvent()
{
    if (handle >= 0)
        ::close (handle);
}

void WakeEvent::Raise()
{
    // The counter is never read, so it stays readable once written.
    const std::uint64_t one = 1;
    if (handle < 0)
        return;
    // Can only fail when the counter would overflow, and then it is raised already.
    [[maybe_unused]] const auto written = ::write (handle, &one, sizeof (one));
}
