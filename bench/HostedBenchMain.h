#pragma once

#include "HostProcess.h"
#include "NetworkGuard.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/stat.h>

#include <cstdlib>
#include <exception>
#include <functional>
#include <iostream>
#include <optional>
#include <string>

namespace HostedBench
{
// HOME and the XDG folders point at a fresh folder for the run: the plug-in keeps settings,
// logs and presets there, and the user's own files stay untouched. Set before anything else
// runs, as the plug-in reads them from its own threads.
inline std::optional<juce::File> IsolateUserFolders (const std::string& prefix)
{
    const auto* tmp = std::getenv ("TMPDIR");
    std::string pattern = std::string (tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    if (mkdtemp (pattern.data()) == nullptr)
        return std::nullopt;

    const auto data = pattern + "/share";
    if (mkdir (data.c_str(), 0700) != 0)
        return std::nullopt;
    setenv ("HOME", pattern.c_str(), 1);
    setenv ("XDG_DATA_HOME", data.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (pattern + "/.config").c_str(), 1);
    setenv ("XDG_CACHE_HOME", (pattern + "/.cache").c_str(), 1);
    return juce::File (pattern);
}

// The frame of a benchmark that hosts the plug-in: only inside a private network namespace
// (the plug-in searches for its device on every adapter), with scratch user folders, under
// the framework's GUI initialiser. Returns run's result, 1 when it throws.
inline int Main (const char* program, const std::string& scratchPrefix, const std::function<int()>& run)
{
    NetworkGuard::ExitUnlessPrivate (program);

    const auto home = IsolateUserFolders (scratchPrefix);
    if (! home)
    {
        std::cerr << "cannot make a scratch home folder\n";
        return 1;
    }

    quell::host::prepareHostProcess();
    int result = 1;
    {
        const juce::ScopedJuceInitialiser_GUI framework;
        try
        {
            result = run();
        }
        catch (const std::exception& e)
        {
            std::cerr << "benchmark failed: " << e.what() << "\n";
        }
    }
    home->deleteRecursively();
    return result;
}
} // namespace HostedBench
