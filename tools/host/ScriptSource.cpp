#include "ScriptSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>

#include <thread>

namespace quell::host
{
// What a reader thread took from standard input. Windows cannot ask a pipe or console
// whether a line waits without blocking, so a thread of its own blocks in the read; it
// shares this with the source and may outlive it, since a blocked read cannot be ended.
struct ScriptSource::StandardInput
{
    std::mutex lock;
    std::string arrived;
    bool ended = false;
};

namespace
{
void readStandardInput (const std::shared_ptr<ScriptSource::StandardInput>& input)
{
    const auto handle = GetStdHandle (STD_INPUT_HANDLE);
    char buffer[4096];

    for (;;)
    {
        DWORD count = 0;
        const bool read = handle != nullptr && handle != INVALID_HANDLE_VALUE &&
                          ReadFile (handle, buffer, sizeof (buffer), &count, nullptr) != 0;
        const std::lock_guard<std::mutex> hold (input->lock);

        if (! read || count == 0)
        {
            input->ended = true;
            return;
        }

        input->arrived.append (buffer, count);
    }
}
} // namespace

ScriptSource::ScriptSource (const juce::String& name)
{
    if (name == "-")
    {
        standardInput = std::make_shared<StandardInput>();
        std::thread (readStandardInput, standardInput).detach();
        return;
    }

    finished = true;
    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (name));
    if (! file.existsAsFile())
        openError = "cannot read the script " + name + ": no such file";
    else
        pending = file.loadFileAsString().toStdString();

    // A last line without a line end still counts.
    if (! pending.empty() && pending.back() != '\n')
        pending += '\n';
}

ScriptSource::~ScriptSource() = default;

void ScriptSource::readAvailable()
{
    if (finished || standardInput == nullptr)
        return;

    const std::lock_guard<std::mutex> hold (standardInput->lock);
    pending += standardInput->arrived;
    standardInput->arrived.clear();

    // Lines end in CR LF when a Windows program writes them.
    pending.erase (std::remove (pending.begin(), pending.end(), '\r'), pending.end());

    if (standardInput->ended)
    {
        finished = true;
        if (! pending.empty() && pending.back() != '\n')
            pending += '\n';
    }
}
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
