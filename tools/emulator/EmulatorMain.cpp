// quell-device-emulator: plays one or more devices until SIGINT/SIGTERM or the given time,
// prints every request and discovery datagram they get, and turns controls on their
// panels at the given times.

#include "CommandLine.h"
#include "DeviceEmulator.h"
#include "CrashReport.h"
#include "NetworkGuard.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Printed for any option error, before main returns 2.
void PrintUsage()
{
    std::cerr << "usage: quell-device-emulator --device ADDRESS,SERIAL[,NAME] [--device ...]\n"
                 "                             [--state-port PORT] [--interval MS] [--seconds N]\n"
                 "                             [--panel-change SECONDS,CONTROL,VALUE ...]\n"
                 "                             [--meter-change SECONDS,FIRST,SECOND ...]\n"
                 "                             [--slow-start COUNT,MS]\n"
                 "  ADDRESS    a loopback address (127.0.0.2 ...) or one of a qtest veth interface\n"
                 "  SERIAL     ten characters, e.g. QM00012345\n"
                 "  NAME       the device name (default \"Quellm Studio\")\n"
                 "  --state-port  the UDP port named in \"/info\" (default 4100)\n"
                 "  --interval    milliseconds between state messages, 0: only after changes (default 20)\n"
                 "  --seconds     stop after this many seconds (default: run until a signal)\n"
                 "  --panel-change  SECONDS after the start, turn CONTROL (0..21) to VALUE on the panel of\n"
                 "                every device, as a user at the unit would; may be given more than once\n"
                 "  --meter-change  SECONDS,FIRST,SECOND: from then on every device's meter reads FIRST and\n"
                 "                SECOND (thousandths of a dB); may be given more than once\n"
                 "  --slow-start  COUNT,MS: each device sends its first COUNT HTTP replies MS late, as a\n"
                 "                unit that is still starting up\n";
}

// One --panel-change; after counts from the start of the main loop.
struct PanelChange
{
    std::chrono::milliseconds after { 0 };
    int control = 0;
    int value = 0;
};

// The meter's two readings from some time after the start on.
struct MeterChange
{
    std::chrono::milliseconds after { 0 };
    int first = 0;
    int second = 0;
};

// Each device config already carries the shared state port, interval and slow-start values.
struct Options
{
    std::vector<emulator::DeviceConfig> devices;
    int seconds = 0;
    std::vector<PanelChange> panelChanges;
    std::vector<MeterChange> meterChanges;
};

// std::stoi allows leading blanks and a sign, and throws on empty or out-of-range text; comparing
// used with the size rejects trailing characters, so "-3" gives -3 and "5x" fails.
bool ReadSignedInt (const std::string& text, int& value)
{
    try
    {
        std::size_t used = 0;
        value = std::stoi (text, &used);
        return used == text.size();
    }
    catch (const std::exception&)
    {
        return false;
    }
}

// "SECONDS,A,B"; the seconds may have a fraction, both numbers a sign.
bool ReadTimedPair (const std::string& text, std::chrono::milliseconds& after, int& a, int& b)
{
    const auto firstComma = text.find (',');
    // Both commas are needed; anything past the second one belongs to b, so "1,2,3,4" fails when
    // "3,4" is read as a number.
    const auto secondComma = firstComma == std::string::npos ? std::string::npos : text.find (',', firstComma + 1);
    if (secondComma == std::string::npos)
        return false;

    const auto secondsText = text.substr (0, firstComma);
    double seconds = 0.0;
    try
    {
        std::size_t used = 0;
        seconds = std::stod (secondsText, &used);
        // The negated range test also rejects NaN, which std::stod accepts, because every
        // comparison with NaN is false; infinity fails the upper bound of one day.
        if (used != secondsText.size() || ! (seconds >= 0.0 && seconds <= 86400.0))
            return false;
    }
    catch (const std::exception&)
    {
        return false;
    }

    // Truncates to whole milliseconds: "1.5" gives 1500 ms, "0.0004" gives 0.
    after = std::chrono::milliseconds (static_cast<long long> (seconds * 1000.0));
    return ReadSignedInt (text.substr (firstComma + 1, secondComma - firstComma - 1), a) &&
           ReadSignedInt (text.substr (secondComma + 1), b);
}

// "SECONDS,CONTROL,VALUE".
bool ReadPanelChange (const std::string& text, PanelChange& change)
{
    // Only the control index is checked here; an out-of-range value is clamped later by
    // TurnOnPanel.
    return ReadTimedPair (text, change.after, change.control, change.value) && change.control >= 0 &&
           change.control < emulator::controlCount;
}

bool ReadDevice (const std::string& text, std::size_t index, emulator::DeviceConfig& device)
{
    const auto firstComma = text.find (',');
    if (firstComma == std::string::npos || firstComma == 0 || firstComma + 1 == text.size())
        return false;
    const auto secondComma = text.find (',', firstComma + 1);
    device.address = text.substr (0, firstComma);
    // The serial ends at the second comma or at the end of the text; the name takes all the rest,
    // further commas included.
    device.serial = text.substr (firstComma + 1,
                                 secondComma == std::string::npos ? std::string::npos : secondComma - firstComma - 1);
    if (secondComma != std::string::npos)
        device.name = text.substr (secondComma + 1);
    char mac[18];
    // The last two bytes count devices from 1: index 0 gives 02:00:00:00:00:01, index 255 gives
    // 02:00:00:00:01:00. Eighteen bytes hold the 17 characters and the terminator.
    std::snprintf (mac, sizeof (mac), "02:00:00:00:%02x:%02x", static_cast<unsigned> ((index + 1) >> 8) & 0xffu,
                   static_cast<unsigned> (index + 1) & 0xffu);
    device.mac = mac;
    return ! device.serial.empty();
}

bool ReadOptions (int argc, char** argv, Options& options)
{
    // Shared settings are collected first and applied to all devices after the loop, so their
    // place on the command line does not matter: a --state-port after --device still applies.
    int statePort = 4100;
    int interval = 20;
    int slowReplies = 0, slowDelayMs = 0;
    std::vector<std::string> deviceTexts;
    for (int index = 1; index < argc; ++index)
    {
        const std::string option = argv[index];
        // Every option takes a value; an option at the end without one fails the parse.
        if (index + 1 >= argc)
            return false;
        const std::string value = argv[++index];
        if (option == "--device")
            deviceTexts.push_back (value);
        else if (option == "--state-port")
        {
            // Port 0 and ports above 65535 are rejected.
            if (! emulator::ReadCount (value, statePort) || statePort == 0 || statePort > 65535)
                return false;
        }
        else if (option == "--interval")
        {
            if (! emulator::ReadCount (value, interval))
                return false;
        }
        else if (option == "--seconds")
        {
            // 0, the default, means run until a signal, since timeUp only counts when seconds is
            // above zero.
            if (! emulator::ReadCount (value, options.seconds))
                return false;
        }
        else if (option == "--panel-change")
        {
            PanelChange change;
            if (! ReadPanelChange (value, change))
                return false;
            options.panelChanges.push_back (change);
        }
        else if (option == "--slow-start")
        {
            // Split at the first comma; both parts must read as counts.
            const auto comma = value.find (',');
            if (comma == std::string::npos || ! emulator::ReadCount (value.substr (0, comma), slowReplies) ||
                ! emulator::ReadCount (value.substr (comma + 1), slowDelayMs))
                return false;
        }
        else if (option == "--meter-change")
        {
            MeterChange change;
            if (! ReadTimedPair (value, change.after, change.first, change.second))
                return false;
            options.meterChanges.push_back (change);
        }
        else
            return false;
    }
    // The index fixes each device's hardware address, so devices get distinct ones in command-line
    // order.
    for (std::size_t index = 0; index < deviceTexts.size(); ++index)
    {
        emulator::DeviceConfig device;
        if (! ReadDevice (deviceTexts[index], index, device))
            return false;
        device.statePort = statePort;
        device.stateIntervalMs = interval;
        device.slowStartReplies = slowReplies;
        device.slowStartDelayMs = slowDelayMs;
        options.devices.push_back (device);
    }
    // At least one --device is required.
    return ! options.devices.empty();
}

std::string FirstLine (const std::string& request)
{
    const auto end = request.find ("\r\n");
    // Only the request line is printed; a request without CRLF is printed whole.
    return end == std::string::npos ? request : request.substr (0, end);
}

// Prints what arrived since the last call.
class TrafficPrinter
{
public:
    explicit TrafficPrinter (const emulator::DeviceEmulator& device) : device (device) {}

    // Fetches full copies each time and prints only the entries past the counters, so each request
    // and datagram is printed once.
    void PrintNew()
    {
        const auto requests = device.Requests();
        for (; printedRequests < requests.size(); ++printedRequests)
            std::cout << device.Config().address << " <- " << FirstLine (requests[printedRequests]) << std::endl;
        const auto datagrams = device.Greetings();
        for (; printedDatagrams < datagrams.size(); ++printedDatagrams)
            std::cout << device.Config().address << " <- discovery \"" << datagrams[printedDatagrams] << "\""
                      << std::endl;
    }

private:
    const emulator::DeviceEmulator& device;
    std::size_t printedRequests = 0;
    std::size_t printedDatagrams = 0;
};
} // namespace

int main (int argc, char** argv)
{
    Options options;
    if (! ReadOptions (argc, argv, options))
    {
        PrintUsage();
        return 2;
    }
    // The devices answer discovery greetings and send state messages.
    NetworkGuard::ExitUnlessPrivate (argv[0]);
    CrashReport::EndProcessWithATraceOnCrash();

    emulator::CatchStopSignals();

    std::vector<std::unique_ptr<emulator::DeviceEmulator>> devices;
    std::vector<TrafficPrinter> printers;
    for (const auto& config : options.devices)
    {
        // Only a warning; the device is still started with that serial.
        if (config.serial.size() != 10)
            std::cerr << "warning: the plug-in reads a serial as ten characters; \"" << config.serial
                      << "\" will not come out as given\n";
        devices.push_back (std::make_unique<emulator::DeviceEmulator> (config));
        // The first device that cannot start ends the program with 1; the devices after it are
        // never started.
        if (! devices.back()->Start())
        {
            std::cerr << "cannot start the device on " << config.address << ": " << devices.back()->LastError() << "\n";
            return 1;
        }
        std::cout << "device " << config.serial << " \"" << config.name << "\" on " << config.address
                  << ": HTTP port 80, discovery UDP 4029, state messages to UDP " << config.statePort << std::endl;
    }
    // Printers are built after the loop and hold references to the emulators themselves, which
    // stay in place because they live behind unique_ptr while the vector grows.
    for (const auto& device : devices)
        printers.emplace_back (*device);

    const auto started = std::chrono::steady_clock::now();
    // With seconds at 0 this never becomes true.
    const auto timeUp = [&] {
        return options.seconds > 0 &&
               std::chrono::steady_clock::now() - started >= std::chrono::seconds (options.seconds);
    };
    // One flag per change, so each change is applied once although the check runs every 50 ms.
    std::vector<bool> panelChangeDone (options.panelChanges.size(), false);
    const auto turnDuePanelControls = [&]
    {
        const auto elapsed = std::chrono::steady_clock::now() - started;
        for (std::size_t index = 0; index < options.panelChanges.size(); ++index)
        {
            const auto& change = options.panelChanges[index];
            // A change fires on the first tick at or after its time, up to about 50 ms late;
            // changes due at the same tick fire in command-line order.
            if (panelChangeDone[index] || elapsed < change.after)
                continue;
            panelChangeDone[index] = true;
            for (auto& device : devices)
            {
                device->TurnOnPanel (change.control, change.value);
                std::cout << device->Config().address << " panel: control " << change.control << " turned to "
                          << device->GetControl (change.control).value << std::endl;
            }
        }
    };
    std::vector<bool> meterChangeDone (options.meterChanges.size(), false);
    const auto setDueMeters = [&]
    {
        const auto elapsed = std::chrono::steady_clock::now() - started;
        for (std::size_t index = 0; index < options.meterChanges.size(); ++index)
        {
            const auto& change = options.meterChanges[index];
            if (meterChangeDone[index] || elapsed < change.after)
                continue;
            // Once due, each change replaces the readings set by earlier ones.
            meterChangeDone[index] = true;
            for (auto& device : devices)
            {
                device->SetComp (change.first, change.second);
                std::cout << device->Config().address << " meter: " << change.first << " " << change.second
                          << std::endl;
            }
        }
    };
    // Each 50 ms tick prints new traffic first, then applies the panel and meter changes that have
    // come due.
    while (! emulator::StopSignalled() && ! timeUp())
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        for (auto& printer : printers)
            printer.PrintNew();
        turnDuePanelControls();
        setDueMeters();
    }
    // Catches traffic that arrived during the last tick before the devices stop.
    for (auto& printer : printers)
        printer.PrintNew();
    for (auto& device : devices)
        device->Stop();
    std::cout << "stopped" << std::endl;
    return 0;
}
