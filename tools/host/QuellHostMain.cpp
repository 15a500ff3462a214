// quell-host: loads one plug-in binary the way a host does, prints what a host sees
// of it, optionally keeps it alive with the message loop running, then releases it.

#include "PluginLoader.h"
#include "PluginReport.h"
#include "HostProcess.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdlib>
#include <iostream>

namespace
{
enum ExitCode
{
    exitOk = 0,
    exitLoadFailed = 1,
    exitUsage = 2
};

constexpr double defaultSampleRate = 48000.0;
constexpr int defaultBlockSize = 512;

struct Options
{
    juce::File plugin;
    double seconds = 0.0;
    double sampleRate = defaultSampleRate;
    int blockSize = defaultBlockSize;
};

void printUsage (std::ostream& out)
{
    out << "Usage: quell-host [options] <plug-in.vst3 | plug-in.so>\n"
           "\n"
           "Loads the plug-in (a VST3 bundle or a VST 2 shared object), prints its identity,\n"
           "buses, programs and parameters, and releases it.\n"
           "\n"
           "Options:\n"
           "  --seconds N       keep the instance alive for N seconds with the message loop\n"
           "                    running before releasing it (default 0)\n"
           "  --sample-rate R   sample rate the instance is created with (default 48000)\n"
           "  --block-size B    block size the instance is created with (default 512)\n"
           "  --help            this text\n"
           "\n"
           "Exit code: 0 loaded and released, 1 the plug-in could not be loaded, 2 bad arguments.\n";
}

// Accepts only a whole, finite number: "5x" or "" are errors, not 5 or 0.
bool parseNumber (const juce::String& text, double& value)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.+-eE"))
        return false;

    auto* end = static_cast<char*> (nullptr);
    const auto utf8 = trimmed.toStdString();
    value = std::strtod (utf8.c_str(), &end);
    return end == utf8.c_str() + utf8.size() && std::isfinite (value);
}

bool parseArguments (const juce::StringArray& args, Options& options, juce::String& error)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        const auto takeNumber = [&] (double& value, double minimum) {
            if (i + 1 >= args.size())
            {
                error = arg + " needs a value";
                return false;
            }

            if (! parseNumber (args[++i], value) || value < minimum)
            {
                error = arg + ": not a valid value: " + args[i];
                return false;
            }

            return true;
        };

        if (arg == "--seconds")
        {
            if (! takeNumber (options.seconds, 0.0))
                return false;
        }
        else if (arg == "--sample-rate")
        {
            if (! takeNumber (options.sampleRate, 1.0))
                return false;
        }
        else if (arg == "--block-size")
        {
            double blockSize = 0.0;

            if (! takeNumber (blockSize, 1.0))
                return false;

            if (blockSize != std::floor (blockSize) || blockSize > 1 << 20)
            {
                error = "--block-size: not a valid value: " + args[i];
                return false;
            }

            options.blockSize = static_cast<int> (blockSize);
        }
        else if (arg.startsWith ("--"))
        {
            error = "Unknown option " + arg;
            return false;
        }
        else if (options.plugin == juce::File())
        {
            options.plugin = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
        }
        else
        {
            error = "Only one plug-in may be given";
            return false;
        }
    }

    if (options.plugin == juce::File())
    {
        error = "No plug-in given";
        return false;
    }

    return true;
}

int run (const Options& options)
{
    quell::host::PluginLoader loader;
    juce::String error;
    auto instance = loader.load (options.plugin, options.sampleRate, options.blockSize, error);

    if (instance == nullptr)
    {
        std::cerr << "quell-host: " << error << std::endl;
        return exitLoadFailed;
    }

    std::cout << quell::host::describePlugin (*instance) << std::flush;

    if (options.seconds > 0.0)
    {
        // Printed and flushed before waiting, so a script driving the host knows the
        // instance is up.
        std::cout << "Running for " << options.seconds << " s" << std::endl;
        const auto until = juce::Time::getMillisecondCounterHiRes() + options.seconds * 1000.0;

        for (;;)
        {
            const auto left = until - juce::Time::getMillisecondCounterHiRes();

            if (left <= 0.0)
                break;

            // Bounded slices, so a quit request from elsewhere is seen promptly.
            if (! juce::MessageManager::getInstance()->runDispatchLoopUntil (static_cast<int> (juce::jmin (left, 100.0)) + 1))
                break;
        }
    }

    instance.reset();
    std::cout << "Released" << std::endl;
    return exitOk;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    if (args.contains ("--help") || args.contains ("-h"))
    {
        printUsage (std::cout);
        return exitOk;
    }

    Options options;
    juce::String error;

    if (! parseArguments (args, options, error))
    {
        std::cerr << "quell-host: " << error << "\n\n";
        printUsage (std::cerr);
        return exitUsage;
    }

    quell::host::prepareHostProcess();

    // Plug-ins create timers and components as soon as they exist, so the message
    // manager and the rest of the GUI side must be up before the first load.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return run (options);
}
