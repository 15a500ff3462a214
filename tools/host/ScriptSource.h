#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quell::host
{
// The lines of a script as they become available: all of a file at once, or those of
// a pipe or terminal as the writer sends them, so a test can drive the host step by
// step (wait for a line it printed, then send the next command). Never blocks.
class ScriptSource
{
public:
    // "-" reads standard input; anything else names a file.
    explicit ScriptSource (const juce::String& name);
    ~ScriptSource();

    // False (with the reason) when the file cannot be read.
    bool openedOk (juce::String& error) const;

    // The next whole line, if one has arrived.
    std::optional<juce::String> nextLine();

    // True once every line has been handed out and no more can come.
    bool ended() const noexcept { return finished && pending.empty(); }

    // 1 for the first line handed out.
    int lineNumber() const noexcept { return handedOut; }

    // What the Windows build's reader thread takes from standard input.
    struct StandardInput;

private:
    void readAvailable();

    int descriptor = -1;
    bool ownsDescriptor = false;
    bool finished = false;
    juce::String openError;
    std::string pending;
    int handedOut = 0;
    std::shared_ptr<StandardInput> standardInput;

    JUCE_DECLARE_NON_COPYABLE (ScriptSource)
};
} // namespace quell::host
