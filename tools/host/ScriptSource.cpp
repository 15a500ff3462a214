#include "ScriptSource.h"

#include <cerrno>
#include <cstring>

#if defined(_WIN32)
namespace quell::host
{
// Windows cannot ask standard input whether a line waits without blocking: its host reads
// script files only, all at once.
ScriptSource::ScriptSource (const juce::String& name)
{
    finished = true;
    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (name));
    if (name == "-")
        openError = "the Windows host reads scripts from files only";
    else if (! file.existsAsFile())
        openError = "cannot read the script " + name + ": no such file";
    else
        pending = file.loadFileAsString().toStdString();

    // A last line without a line end still counts.
    if (! pending.empty() && pending.back() != '\n')
        pending += '\n';
}

ScriptSource::~ScriptSource() = default;

void ScriptSource::readAvailable() {}
#else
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
#endif

bool ScriptSource::openedOk (juce::String& error) const
{
    error = openError;
    return openError.isEmpty();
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
