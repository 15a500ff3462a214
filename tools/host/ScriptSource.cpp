#include "ScriptSource.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace quell::host
{
ScriptSource::ScriptSource (const juce::String& name)
{
    if (name == "-")
    {
        descriptor = STDIN_FILENO;
        return;
    }

    descriptor = ::open (name.toRawUTF8(), O_RDONLY | O_CLOEXEC);
    ownsDescriptor = descriptor >= 0;

    if (descriptor < 0)
    {
        openError = "cannot read the script " + name + ": " + juce::String (std::strerror (errno));
        finished = true;
    }
}

ScriptSource::~ScriptSource()
{
    if (ownsDescriptor)
        ::close (descriptor);
}

bool ScriptSource::openedOk (juce::String& error) const
{
    error = openError;
    return openError.isEmpty();
}

void ScriptSource::readAvailable()
{
    while (! finished)
    {
        pollfd ready { descriptor, POLLIN, 0 };

        if (::poll (&ready, 1, 0) <= 0)
            return;

        char buffer[4096];
        const auto count = ::read (descriptor, buffer, sizeof (buffer));

        if (count < 0 && (errno == EINTR || errno == EAGAIN))
            return;

        if (count <= 0)
        {
            finished = true;
            // A last line without a line end still counts.
            if (! pending.empty() && pending.back() != '\n')
                pending += '\n';
            return;
        }

        pending.append (buffer, static_cast<size_t> (count));
    }
}

std::optional<juce::String> ScriptSource::nextLine()
{
    readAvailable();
    const auto end = pending.find ('\n');

    if (end == std::string::npos)
        return std::nullopt;

    auto line = pending.substr (0, end);
    pending.erase (0, end + 1);
    ++handedOut;
    return juce::String::fromUTF8 (line.data(), static_cast<int> (line.size()));
}
} // namespace quell::host
