// quell-host: loads one plug-in binary the way a host does, prints what a host sees
// of it, optionally keeps it alive with the message loop running (and follows what the
// plug-in reports from its device, with its editor on the screen), then releases it.
// With a script it carries out commands on instances and their editor windows instead.

#include "EditorShowcase.h"
#include "HostScript.h"
#include "MessageLoop.h"
#include "PluginLoader.h"
#include "PluginReport.h"
#include "AssertionSuppressions.h"
#include "HostProcess.h"
#include "CrashReport.h"
#include "NetworkGuard.h"
#include "ParameterWatch.h"
#include "ScriptRunner.h"
#include "ScriptSource.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <optional>

namespace
{
// These values are the process exit codes the usage text lists. The enum is unscoped so they
// return directly as int.
enum ExitCode
{
    exitOk = 0,
    exitLoadFailed = 1,
    exitUsage = 2,
    exitNothingFollowed = 3,
    exitScriptStepFailed = 4
};

// Used for --wait-timeout when it is not given; runScript turns it into milliseconds for the
// runner.
constexpr double defaultWaitSeconds = 30.0;

constexpr double defaultSampleRate = 48000.0;
constexpr int defaultBlockSize = 512;

// How long the host lets the plug-in settle after the device's first values before it
// changes a parameter itself: a load from the device runs over a few timer passes.
constexpr double settleAfterFirstValuesMs = 1000.0;

// The value is a normalised 0..1 parameter value. parseArguments always sets both fields, so the
// −1 index is never used.
struct ParameterSetting
{
    int index = -1;
    float value = 0.0f;
};

// Zero seconds, an empty File or an empty script string each mean the option was not given, and
// checkCombination and the run functions test them that way.
struct Options
{
    juce::File plugin;
    double seconds = 0.0;
    double followSeconds = 0.0;
    std::optional<ParameterSetting> setting;
    double sampleRate = defaultSampleRate;
    int blockSize = defaultBlockSize;
    bool editor = false;
    juce::File editorShots;
    juce::String script;
    juce::File shots;
    double waitSeconds = defaultWaitSeconds;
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
           "  --follow-device N keep the instance alive for N seconds and print every parameter\n"
           "                    change the plug-in reports (values it takes from its device)\n"
           "  --set-parameter I=V\n"
           "                    with --follow-device: once the plug-in reported its device's\n"
           "                    values, set parameter I (from 0) to V (0..1) as a host would\n"
           "  --editor          with --seconds or --follow-device: show the editor in a window\n"
           "                    of its own for the run (needs an X display)\n"
           "  --editor-shots DIR\n"
           "                    with --follow-device: --editor, and save DIR/editor-connecting.png\n"
           "                    once the window shows the connecting page and\n"
           "                    DIR/editor-connected.png\n"
           "                    once the device's values are in and the picture has settled\n"
           "  --sample-rate R   sample rate the instance is created with (default 48000)\n"
           "  --block-size B    block size the instance is created with (default 512)\n"
           "  --help            this text\n"
           "\n"
           "Script mode:\n"
           "  --script FILE     make one instance (number 0), then carry out the commands in\n"
           "                    FILE (\"-\": standard input, read as it arrives), one a line;\n"
           "                    blank lines and lines starting with # are skipped. Ends at\n"
           "                    \"quit\" or the end of the script: closes every editor (printing\n"
           "                    how long each close took) and releases the instances.\n"
           "  --shots DIR       where shot NAME writes NAME.png (default: the working folder)\n"
           "  --wait-timeout S  how long a wait-... command waits before it fails (default "
        << defaultWaitSeconds
        << ")\n"
           "\n"
           "Commands (I: an instance from 0, default 0):\n"
        << quell::host::scriptCommandSummary()
        << "\n"
           "Shots are the window's pixels as the X server has them; a window must lie wholly\n"
           "on the screen and uncovered. New windows open below the open ones.\n"
           "\n"
           "Exit code: 0 loaded and released, 1 the plug-in could not be loaded, 2 bad arguments\n"
           "or a script line that is not a command, 3 --follow-device heard nothing from the\n"
           "plug-in (or could not set the parameter), 4 a script command failed (the reason is\n"
           "on stderr; the script stops there).\n";
}

// Accepts only a whole, finite number: "5x" or "" are errors, not 5 or 0.
bool parseNumber (const juce::String& text, double& value)
{
    // The character filter rejects "inf", "nan" and hex forms before strtod sees them. Requiring
    // end to reach the last byte rejects "1e", which strtod would read as 1, and isfinite rejects
    // "1e999".
    const auto trimmed = text.trim();

    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.+-eE"))
        return false;

    auto* end = static_cast<char*> (nullptr);
    const auto utf8 = trimmed.toStdString();
    value = std::strtod (utf8.c_str(), &end);
    return end == utf8.c_str() + utf8.size() && std::isfinite (value);
}

// The else-if chain reports only the first rule broken. It relies on error being empty on entry,
// which parseArguments ensures because it only sets error just before returning false.
bool checkCombination (const Options& options, juce::String& error)
{
    if (options.setting.has_value() && options.followSeconds <= 0.0)
        error = "--set-parameter needs --follow-device";
    else if (options.editorShots != juce::File() && options.followSeconds <= 0.0)
        error = "--editor-shots needs --follow-device";
    else if (options.editor && options.seconds <= 0.0 && options.followSeconds <= 0.0)
        error = "--editor needs --seconds or --follow-device";
    else if (options.script.isNotEmpty() && (options.seconds > 0.0 || options.followSeconds > 0.0 || options.editor ||
                                             options.editorShots != juce::File()))
        error = "--script goes with none of --seconds, --follow-device, --editor, --editor-shots";
    else if (options.script.isEmpty() && options.shots != juce::File())
        error = "--shots needs --script";

    return error.isEmpty();
}

// Options may come in any order, and a repeated option overwrites its earlier value. The single
// argument that is not an option is the plug-in path, resolved against the working folder.
bool parseArguments (const juce::StringArray& args, Options& options, juce::String& error)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        // The lambda advances the shared i past the value it consumes, so the loop's ++i then
        // moves to the next option.
        const auto takeNumber = [&] (double& value, double minimum)
        {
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
        else if (arg == "--follow-device")
        {
            if (! takeNumber (options.followSeconds, 0.0))
                return false;
        }
        else if (arg == "--set-parameter")
        {
            if (i + 1 >= args.size())
            {
                error = arg + " needs a value";
                return false;
            }

            const auto text = args[++i];
            double index = 0.0, value = 0.0;

            // The index must be whole, not negative and at most 1e6, so the cast to int below
            // cannot overflow. For example "3=0.5" is accepted, while "3.5=1", "=0.5" and
            // "3=0.5=1" fail, the last because '=' is not allowed by parseNumber.
            if (! text.containsChar ('=') || ! parseNumber (text.upToFirstOccurrenceOf ("=", false, false), index) ||
                index < 0.0 || index != std::floor (index) || index > 1.0e6 ||
                ! parseNumber (text.fromFirstOccurrenceOf ("=", false, false), value) || value < 0.0 || value > 1.0)
            {
                error = arg + ": not INDEX=VALUE with VALUE in 0..1: " + text;
                return false;
            }

            options.setting = ParameterSetting { static_cast<int> (index), static_cast<float> (value) };
        }
        else if (arg == "--editor")
        {
            options.editor = true;
        }
        else if (arg == "--editor-shots" || arg == "--shots" || arg == "--script")
        {
            // An empty next argument is refused, so --shots "" cannot silently mean the working
            // folder.
            if (i + 1 >= args.size() || args[i + 1].isEmpty())
            {
                error = arg + " needs a value";
                return false;
            }

            const auto value = args[++i];
            // The folder is worked out for all three options, but --script keeps its raw text,
            // because "-" there means standard input and not a file.
            const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (value);

            if (arg == "--script")
                options.script = value;
            else if (arg == "--shots")
                options.shots = folder;
            else
                options.editorShots = folder;
        }
        else if (arg == "--wait-timeout")
        {
            // The minimum of 0.001 s makes every wait positive.
            if (! takeNumber (options.waitSeconds, 0.001))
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

            // Block sizes must be whole and at most 1 << 20 (1048576), so 512.5 is refused and the
            // cast to int is exact.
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

    return checkCombination (options, error);
}

// An index outside the parameter list still gets a label, with an empty name, for example
// parameter 7 "". Names are cut to 64 characters.
juce::String parameterLabel (juce::AudioProcessor& instance, int index)
{
    const auto& parameters = instance.getParameters();
    const auto name =
        juce::isPositiveAndBelow (index, parameters.size()) ? parameters[index]->getName (64) : juce::String();
    return "parameter " + juce::String (index) + " \"" + name + "\"";
}

// Prints the plug-in's parameter changes as they arrive. What the plug-in reports
// while it follows its device comes from the device; once the first values are in and
// have settled, the host makes its own change, which the plug-in sends to the device.
class DeviceFollower
{
public:
    DeviceFollower (juce::AudioProcessor& processor, std::optional<ParameterSetting> settingToMake)
        : instance (processor), watch (processor), setting (settingToMake)
    {
    }

    // One look between message-loop slices.
    void step()
    {
        // One timestamp serves the whole pass, so firstValuesAt is the time of the first pass that
        // brought any change.
        const auto now = juce::Time::getMillisecondCounterHiRes();

        for (const auto& change : watch.takeNew())
        {
            if (! firstValuesAt.has_value())
                firstValuesAt = now;

            // The plug-in may report a value again on every pass while the device marks
            // the control as changed on its panel; one line per new value is enough.
            if (const auto last = lastReported.find (change.index);
                last != lastReported.end() && last->second == change.value)
            {
                ++repeatedReports;
                continue;
            }

            // lastReported keeps one value per index, so a value that changes back to something
            // shown earlier is still printed.
            lastReported[change.index] = change.value;
            std::cout << "Plug-in reports " << parameterLabel (instance, change.index) << " = " << change.value
                      << std::endl;
        }

        // The setting is made at most once, on the first step at least 1000 ms after the first
        // values. For example, with first values at 2000 ms it is made at a step at 3010 but not
        // at 2950. If the follow time ends first, result reports that no time was left.
        if (setting.has_value() && ! settingDone && firstValuesAt.has_value() &&
            now - *firstValuesAt >= settleAfterFirstValuesMs)
            makeSetting();
    }

    // The checks come in order: nothing heard, setting still pending, setting failed. Each gives
    // exit code 3; only a run that passes all three returns 0.
    int result() const
    {
        if (repeatedReports > 0)
            std::cout << "(" << repeatedReports << " more reports repeated the value last shown)" << std::endl;

        if (! firstValuesAt.has_value())
        {
            std::cerr << "quell-host: the plug-in reported no parameter change" << std::endl;
            return exitNothingFollowed;
        }

        if (setting.has_value() && ! settingDone)
        {
            std::cerr << "quell-host: no time was left to set the parameter" << std::endl;
            return exitNothingFollowed;
        }

        return settingFailed ? exitNothingFollowed : exitOk;
    }

    // The editor gets this flag on each step to know that the device's values have arrived.
    bool heardTheDevice() const noexcept { return firstValuesAt.has_value(); }

private:
    void makeSetting()
    {
        // settingDone is set before the range check, so a bad index is reported once and not
        // retried on every step.
        settingDone = true;
        const auto& parameters = instance.getParameters();

        if (! juce::isPositiveAndBelow (setting->index, parameters.size()))
        {
            std::cerr << "quell-host: the plug-in has no parameter " << setting->index << std::endl;
            settingFailed = true;
            return;
        }

        std::cout << "Host sets " << parameterLabel (instance, setting->index) << " to " << setting->value << std::endl;
        parameters[setting->index]->setValue (setting->value);
    }

    juce::AudioProcessor& instance;
    quell::host::ParameterWatch watch;
    std::optional<ParameterSetting> setting;
    std::optional<double> firstValuesAt;
    std::map<int, float> lastReported;
    int repeatedReports = 0;
    bool settingDone = false;
    bool settingFailed = false;
};

// --editor-shots alone is enough to show the editor, matching the usage text, and the shots folder
// is empty when only --editor was given.
std::unique_ptr<quell::host::EditorShowcase> showEditor (juce::AudioProcessor& instance, const Options& options)
{
    if (! options.editor && options.editorShots == juce::File())
        return nullptr;

    return std::make_unique<quell::host::EditorShowcase> (instance, options.editorShots, std::cout);
}

// The editor is closed before result() runs, so the editor's own output comes before the summary
// lines and the exit code.
int followDevice (juce::AudioProcessor& instance, const Options& options)
{
    DeviceFollower follower (instance, options.setting);
    const auto editor = showEditor (instance, options);
    std::cout << "Following the device for " << options.followSeconds << " s" << std::endl;
    quell::host::runMessageLoopFor (options.followSeconds * 1000.0,
                                    [&]
                                    {
                                        follower.step();

                                        if (editor != nullptr)
                                            editor->step (follower.heardTheDevice());
                                    });

    if (editor != nullptr)
        editor->close();

    return follower.result();
}

void reportScriptError (const quell::host::ScriptSource& source, const juce::String& error)
{
    std::cerr << "quell-host: script line " << source.lineNumber() << ": " << error << std::endl;
}

// Carries the script out line by line; stops at the first line that is not a command
// or whose command fails.
int runScript (quell::host::ScriptRunner& runner, quell::host::ScriptSource& source)
{
    using Outcome = quell::host::ScriptRunner::Outcome;

    for (;;)
    {
        const auto line = source.nextLine();

        if (! line.has_value())
        {
            if (source.ended())
                return exitOk;

            // Waiting for the next line of a pipe: the instances live on meanwhile.
            quell::host::runMessageLoopFor (10.0, [&] { runner.serviceWindows(); });
            continue;
        }

        juce::String error;
        const auto command = quell::host::parseScriptLine (*line, error);

        if (error.isNotEmpty())
        {
            reportScriptError (source, error);
            return exitUsage;
        }

        if (! command.has_value())
            continue;

        const auto outcome = runner.run (*command);

        if (outcome == Outcome::quit)
            return exitOk;

        if (outcome == Outcome::failed)
        {
            std::cerr << "quell-host: script line " << source.lineNumber() << " failed: " << line->trim() << std::endl;
            return exitScriptStepFailed;
        }
    }
}

// A script file is checked whole before anything runs, so a mistake on its last line
// costs no run.
bool checkScriptFile (const Options& options, juce::String& error)
{
    // Standard input cannot be read ahead without taking the lines from the run, so "-" is not
    // checked in advance, and neither is a missing script.
    if (options.script.isEmpty() || options.script == "-")
        return true;

    quell::host::ScriptSource source (options.script);

    if (! source.openedOk (error))
        return false;

    // This source reads the file once for the check only; runScript opens it again from the start.
    while (const auto line = source.nextLine())
    {
        juce::String lineError;
        quell::host::parseScriptLine (*line, lineError);

        if (lineError.isNotEmpty())
        {
            error = "script line " + juce::String (source.lineNumber()) + ": " + lineError;
            return false;
        }
    }

    return true;
}

// The script is opened before the plug-in is looked up, so a missing file fails with exit code 2
// before any load. Only the description is found here; the instances are made by the runner.
int runScript (const Options& options)
{
    quell::host::ScriptSource source (options.script);
    juce::String error;

    if (! source.openedOk (error))
    {
        std::cerr << "quell-host: " << error << std::endl;
        return exitUsage;
    }

    quell::host::PluginLoader loader;
    const auto description = loader.findDescription (options.plugin, error);

    if (! description.has_value())
    {
        std::cerr << "quell-host: " << error << std::endl;
        return exitLoadFailed;
    }

    quell::host::ScriptRunner::Settings settings;
    settings.plugin = *description;
    settings.sampleRate = options.sampleRate;
    settings.blockSize = options.blockSize;
    // With no --shots, shots go to the working folder the process started in.
    settings.shotsFolder = options.shots != juce::File() ? options.shots : juce::File::getCurrentWorkingDirectory();
    settings.waitBoundMs = options.waitSeconds * 1000.0;

    int result = exitOk;

    {
        quell::host::ScriptRunner runner (loader, settings, std::cout, std::cerr);

        if (! runner.start())
            return exitLoadFailed;

        result = runScript (runner, source);
    }

    std::cout << "Released" << std::endl;
    return result;
}

// The two phases run in order on one instance: first the --seconds phase, then the --follow-device
// phase, when each is asked for.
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
        const auto editor = showEditor (*instance, options);
        // Printed and flushed before waiting, so a script driving the host knows the
        // instance is up.
        std::cout << "Running for " << options.seconds << " s" << std::endl;
        quell::host::runMessageLoopFor (options.seconds * 1000.0,
                                        [&]
                                        {
                                            if (editor != nullptr)
                                                editor->step (false);
                                        });
    }

    // Without --follow-device the result stays 0 once the load succeeded.
    int result = exitOk;

    if (options.followSeconds > 0.0)
        result = followDevice (*instance, options);

    // The instance is destroyed before "Released" is printed, so that line means it is really
    // gone.
    instance.reset();
    std::cout << "Released" << std::endl;
    return result;
}

// Reads the command line into options; an exit code when the host has nothing more to do.
// Its own frame holds the arguments, so that nothing of the framework's is left behind
// when the network guard then ends the process without unwinding main.
std::optional<int> readCommandLine (int argc, char* argv[], Options& options)
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    // --help or -h anywhere wins, even alongside arguments that would otherwise fail to parse.
    if (args.contains ("--help") || args.contains ("-h"))
    {
        printUsage (std::cout);
        return exitOk;
    }

    juce::String error;

    if (! parseArguments (args, options, error))
    {
        std::cerr << "quell-host: " << error << "\n\n";
        printUsage (std::cerr);
        return exitUsage;
    }

    // Argument errors print the usage text; script errors print only the failing line's message.
    if (! checkScriptFile (options, error))
    {
        std::cerr << "quell-host: " << error << std::endl;
        return exitUsage;
    }
    return std::nullopt;
}
} // namespace

int main (int argc, char* argv[])
{
    Options options;

    // Help, bad arguments and bad script files are all answered before anything below runs.
    if (const auto code = readCommandLine (argc, argv, options))
        return *code;

    // The plug-in's first instance searches every network adapter for its device.
    NetworkGuard::ExitUnlessPrivate (argv[0]);
    CrashReport::EndProcessWithATraceOnCrash();

    quell::host::prepareHostProcess();
    quell::host::AssertionSuppressions::InstallFromEnvironment();

    // Plug-ins create timers and components as soon as they exist, so the message
    // manager and the rest of the GUI side must be up before the first load.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // The initialiser lives until the chosen run returns, so every instance and window is gone
    // before the GUI side is shut down.
    return options.script.isNotEmpty() ? runScript (options) : run (options);
}
