#pragma once

#include <JuceHeader.h>

#include <cstdio>
#if ! JUCE_WINDOWS
#include <dlfcn.h>
#endif
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "presets/ReplaceQuestion.h"
#include "MessagePump.h"

namespace PresetTestSupport
{
using MessagePump::PumpMessagesUntil;

// A plug-in leaves X errors to its host, and the framework installs a handler only in
// a full application; without one, Xlib ends the test program on the first protocol
// error of a window. This handler reports the first error and carries on. Xlib is
// opened at run time, the same library the framework opens, so both share the handler.
inline int ReportXError (void*, void*)
{
    static std::once_flag reported;
    std::call_once (reported, [] { std::fputs ("X errors ignored\n", stderr); });
    return 0;
}

inline void IgnoreXErrors()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);

#if ! JUCE_WINDOWS
    static std::once_flag once;
    std::call_once (once,
                    []
                    {
                        if (auto* xlib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL))
                            if (auto setHandler = reinterpret_cast<SetHandler> (dlsym (xlib, "XSetErrorHandler")))
                                setHandler (ReportXError);
                    });
#endif
}

// Runs everything posted to the message thread before this call.
inline bool PumpPostedMessages()
{
    auto reached = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([reached] { *reached = true; });
    return PumpMessagesUntil ([reached] { return *reached; });
}

// A "Root" document of the given children, in order, as text.
using Children = std::vector<std::pair<std::string, std::string>>;

inline std::string RootText (const Children& children)
{
    std::string text = "<Root>";
    for (const auto& [name, value] : children)
        text += "<" + name + ">" + value + "</" + name + ">";
    return text + "</Root>";
}

// Twenty knob children, knob i holding value (i).
inline Children KnobChildren (const std::function<std::string (int)>& value)
{
    Children children;
    for (int i = 0; i < 20; ++i)
        children.emplace_back ("Knob" + std::to_string (i), value (i));
    return children;
}

inline juce::MemoryBlock HostBlob (const std::string& documentText)
{
    juce::MemoryBlock blob;
    const auto document = juce::parseXML (juce::String (documentText));
    if (document != nullptr)
        juce::AudioProcessor::copyXmlToBinary (*document, blob);
    return blob;
}

// Keeps every answer callback it is handed, in a list that may outlive the processor.
class RecordingQuestion : public ReplaceQuestion
{
public:
    using Answers = std::vector<std::function<void (int)>>;

    explicit RecordingQuestion (std::shared_ptr<Answers> list) : answers (std::move (list)) {}

    void Ask (std::function<void (int result)> onAnswer) override { answers->push_back (std::move (onAnswer)); }

private:
    std::shared_ptr<Answers> answers;
};
} // namespace PresetTestSupport
