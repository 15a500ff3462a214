/*
 * Runs the device search, DeviceFinder::findDevice, against emulated and scripted HTTP devices on
 * loopback addresses and checks what it leaves: flags and values in GlobalData, the files "IP.txt"
 * and "GuiSettings.txt", the paths each device was asked for, and log lines. Instance builds one
 * plug-in's records in member order, each member taking pointers to those declared before it, with
 * discovery on loopback only. Each table row forgets the files, makes a fresh Instance, stores a
 * serial, may write "IP.txt", calls Start to replace the previous devices, runs the search and
 * compares. ScriptedDevice serves replies the emulator does not play.
 */
#include "BroadcastTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <optional>

#include "core/SafeAndLoad.h"
#include "device/DeviceFinder.h"
#include "device/DeviceInfoReader.h"
#include "device/TCPIP.h"
#include "support/ScriptedPeer.h"

namespace
{
using broadcast_test::Eventually;
using broadcast_test::LoopbackAdapter;
using emulator::HttpFault;
using namespace std::chrono_literals;

const std::string storedSerial = "QM00012345";
const std::string otherSerial = "QM00099999";
// The port every device here reports in its "/info" reply; rows that connect normally expect it in
// devicePort, and the others expect 0.
constexpr int statePort = 4100;
// Some expected log lines end with this text after "returned = ".
const std::string statusLine = "HTTP/1.1 200 OK";

// Content-Length counts the body's bytes: HttpReply ("{}") gives Content-Length 2 and 85 bytes in
// all, 83 of them status line and headers.
std::string HttpReply (const std::string& body, const std::string& status = statusLine)
{
    return status + "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string (body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// A "/dinfo" reply of exactly totalLength bytes, padded with blanks before its closing brace.
std::string DinfoOfLength (const std::string& fields, std::size_t totalLength)
{
    // Each blank adds one byte to the body, but the Content-Length digits can grow at the same
    // step, so every padding is tried until the whole reply matches. For the 58 characters of
    // DinfoFields (storedSerial) and 200 bytes, the headers take 85 bytes with Content-Length 115,
    // and the body is the braces, the fields and 55 blanks.
    for (auto padding = std::size_t { 0 }; padding < totalLength; ++padding)
    {
        const auto reply = HttpReply ("{" + fields + std::string (padding, ' ') + "}");
        if (reply.size() == totalLength)
            return reply;
    }
    // Reached when the length jumps past totalLength or the fields alone are too long; the test is
    // marked failed and an empty reply goes on.
    ADD_FAILURE() << "no reply of " << totalLength << " bytes holds " << fields;
    return {};
}

std::string DinfoFields (const std::string& serial)
{
    // Fields without braces, so callers can append more before DinfoOfLength closes them;
    // storedSerial gives 58 characters.
    return "SNR: \"" + serial + "\", dname: \"Quellm Studio\", model: \"QUELLM\"";
}

std::string GoodDinfo (const std::string& serial = storedSerial) { return DinfoOfLength (DinfoFields (serial), 300); }

std::string InfoWithPort (const std::string& portText)
{
    // The port text goes in unquoted and unchecked, so "4100" and "70000" both give a "port"
    // entry.
    return HttpReply ("{\"Quellm Studio\":[[1, 100, 0, 0, 0]], \"port\": " + portText + "}");
}

// The path of each request, in the order they came.
std::vector<std::string> PathsOf (const std::vector<std::string>& requests)
{
    std::vector<std::string> paths;
    for (const auto& request : requests)
    {
        // The path lies between the first and second blank of the request line: "GET /dinfo
        // HTTP/1.1" gives "/dinfo".
        const auto start = request.find (' ') + 1;
        paths.push_back (request.substr (start, request.find (' ', start) - start));
    }
    return paths;
}

// A scripted reply that resets the connection instead of answering.
const std::string resetConnection = "<reset>";

// An HTTP device on <address>:80 that answers each path with a scripted list of replies
// (the last one repeats), for replies the emulator does not play: a "/dinfo" of exactly
// 200 bytes, or one whose second answer differs from its first. An empty text closes
// the connection without a reply; resetConnection resets it. It does not answer the discovery.
class ScriptedDevice
{
public:
    using Script = std::map<std::string, std::vector<std::string>>;

    // The peer listens on port 80 and calls Answer with each connection; script is filled before
    // peer is built, since members are built in declaration order.
    ScriptedDevice (const std::string& address, Script replies)
        : script (std::move (replies)),
          peer (address, 80, 8, [this] (int connection, const std::atomic<bool>&) { Answer (connection); })
    {
    }

    bool IsListening() const { return peer.IsListening(); }

    std::vector<std::string> Paths() const
    {
        // Answer adds to paths under the same lock, so the copy is taken while it is held.
        const std::lock_guard<std::mutex> guard (lock);
        return paths;
    }

private:
    void Answer (int connection)
    {
        std::string request;
        char buffer[2048];
        // Reads until the blank line that ends the headers; a second without data, an error or a
        // closed connection ends the call before any path is recorded or reply sent.
        while (request.find ("\r\n\r\n") == std::string::npos)
        {
            pollfd entry { connection, POLLIN, 0 };
            if (::poll (&entry, 1, 1000) <= 0)
                return;
            const auto count = ::recv (connection, buffer, sizeof (buffer), 0);
            if (count <= 0)
                return; // a reachability test
            request.append (buffer, static_cast<std::size_t> (count));
        }

        const auto path = PathsOf ({ request }).front();
        std::string reply;
        {
            const std::lock_guard<std::mutex> guard (lock);
            // The path is recorded before a reply is chosen, so requests answered by closing or
            // resetting still appear in Paths.
            paths.push_back (path);
            // A path missing from the script gets an empty list here and so an empty reply: the
            // connection closes unanswered.
            auto& answers = script[path];
            auto& served = answered[path];
            if (! answers.empty())
                reply = answers[std::min (served, answers.size() - 1)];
            ++served;
        }

        if (reply == resetConnection)
        {
            // Linger on with 0 seconds makes the close that follows reset the connection instead
            // of ending it normally.
            const linger abort { 1, 0 };
            ::setsockopt (connection, SOL_SOCKET, SO_LINGER, &abort, sizeof (abort));
            return;
        }

        // send may take only part of the reply, so it is repeated from the offset reached;
        // MSG_NOSIGNAL keeps a client that has gone from raising SIGPIPE, and any failure ends the
        // reply.
        for (std::size_t offset = 0; offset < reply.size();)
        {
            const auto count = ::send (connection, reply.data() + offset, reply.size() - offset, MSG_NOSIGNAL);
            if (count <= 0)
                return;
            offset += static_cast<std::size_t> (count);
        }
    }

    // mutable so the const Paths can lock it.
    mutable std::mutex lock;
    Script script;
    // How many times each path was asked, which picks the reply in Answer.
    std::map<std::string, std::size_t> answered;
    std::vector<std::string> paths;
    ScriptedPeer peer; // last: it answers until it is destroyed, using the members above
};

// One device of a set-up: the emulator with a fault, or a scripted device.
struct Device
{
    std::string address;
    std::string serial = storedSerial;
    // Used only for emulated devices.
    HttpFault fault = HttpFault::none;
    // When set, Start serves this script from a ScriptedDevice and ignores serial and fault.
    std::optional<ScriptedDevice::Script> script = std::nullopt;
};

// The records of one plug-in instance, as the processor makes them, with the discovery
// on loopback and short time limits.
struct Instance
{
    // An instanceCount above 1 makes the master repeat a failed discovery; checkerIdle starts
    // false so a test can see whether the search sets it.
    explicit Instance (int instanceCount = 0)
    {
        data.isMaster = true;
        data.checkerIdle = false;
        data.instanceCount = instanceCount;
        // The discovery goes out only through the loopback adapter, where the test devices listen.
        broadcast.SetAdapterSource ([] { return std::vector<AdapterAddress> { LoopbackAdapter() }; });
        // Short limits let a dead saved address fail within a second or two.
        tcpip.SetTimeLimits (ShortLimits());
    }

    static TCPIP::TimeLimits ShortLimits()
    {
        TCPIP::TimeLimits limits;
        // 1000 ms for each step and 2000 ms for a whole reply.
        limits.connectMs = limits.sendMs = limits.receiveMs = limits.reachabilityMs = 1000;
        limits.wholeReplyMs = 2000;
        return limits;
    }

    juce::File File (const char* name) const { return files.GetInstanceFolder().getChildFile (name); }

    // Declaration order is construction order, and each member takes pointers to those above it,
    // so the finder, built last, finds all of them ready.
    const GlobalSettings settings;
    GlobalData data { settings };
    SafeAndLoad files { &data, &settings };
    TCPIP tcpip { &data, &files, &settings };
    Broadcast broadcast { settings.GetDeviceShortName(), &data };
    DeviceFinder finder { &tcpip, &broadcast, &settings, &data };
};

class DeviceFinderTest : public broadcast_test::BroadcastSocketTest
{
protected:
    void TearDown() override
    {
        // The scripted devices stop answering before the base class tears down the rest.
        scripted.clear();
        BroadcastSocketTest::TearDown();
    }

    // Starts the devices of a set-up, after those of the previous one are gone.
    void Start (const std::vector<Device>& set)
    {
        // Clearing the devices and their path readers together leaves no reader pointing at a gone
        // device, and frees the addresses for the next row.
        devices.clear();
        scripted.clear();
        pathsOf.clear();
        for (const auto& device : set)
        {
            if (device.script)
            {
                scripted.push_back (std::make_unique<ScriptedDevice> (device.address, *device.script));
                EXPECT_TRUE (scripted.back()->IsListening()) << device.address;
                // The reader holds a plain pointer, valid while scripted keeps the device.
                pathsOf.push_back ([d = scripted.back().get()] { return d->Paths(); });
                continue;
            }
            emulator::DeviceConfig config;
            config.address = device.address;
            config.serial = device.serial;
            config.statePort = statePort;
            config.stateIntervalMs = 0;
            auto& emulated = StartDevice (config);
            emulated.SetHttpFault (device.fault);
            // The reader captures the emulated device by reference; it stays valid until devices
            // is cleared by the next Start.
            pathsOf.push_back ([&emulated] { return PathsOf (emulated.Requests()); });
        }
    }

    // The request paths of every device, in the order of the set-up.
    std::vector<std::vector<std::string>> RequestPaths() const
    {
        std::vector<std::vector<std::string>> all;
        // One list per device, index for index as in the set-up, matching Row::requests.
        for (const auto& paths : pathsOf)
            all.push_back (paths());
        return all;
    }

    // A fresh settings folder and log, for the next set-up in the same test.
    void ForgetFiles() const { folders.MakerFolder().deleteRecursively(); }

    // The product's log, raw, with a line end before its first line.
    std::string LogText() const { return "\n" + folders.LogText(); }

    // LogText puts a line end before every line, so a match must start at the beginning of a line.
    bool Logged (const std::string& line) const { return LogText().find ("\n" + line) != std::string::npos; }

    std::vector<std::unique_ptr<ScriptedDevice>> scripted;
    // Each reader returns one device's paths, whether it is emulated or scripted.
    std::vector<std::function<std::vector<std::string>()>> pathsOf;
};

// How a search left the instance, one per row of the search's outcome table.
enum class End
{
    connectedFromSavedAddress,
    connectedFromDiscovery,
    otherDeviceAlert,
    chooseDeviceAlert,
    severalDevicesAlert,
    // The only end without a connection that leaves deviceSearchPending false.
    nothingFound,
    // Neither connected nor an alert; the search stays pending.
    notAccepted
};

// Stands for the address (or serial) the discovery found first or last, whose order
// depends on which device answered first.
const std::string firstFound = "<first found>";
// Both are resolved against the discovery results: firstFound to ips[1], lastFound to ips[count].
const std::string lastFound = "<last found>";

// A connection asks "/dinfo" twice, the check and then the serial read, and then "/info" for the
// port.
const std::vector<std::string> connectRequests { "/dinfo", "/dinfo", "/info" };
// Only the check, when the device is not taken.
const std::vector<std::string> checkRequest { "/dinfo" };
const std::vector<std::string> none {};
// Stands for "IP.txt" not existing after the search.
const std::string noFile = "<no file>";
// The table expects this line for the saved device with a 199-byte "/dinfo" and forbids it for a
// saved device of another serial.
const std::string wrongSavedLine =
    "121:::Could load a ip and a device is answering but has not the right device name or serien number";

TEST_F (DeviceFinderTest, EveryOutcomeOfTheSearch)
{
    struct Row
    {
        const char* what;
        std::string known; // serial stored before the search
        std::string saved; // "IP.txt" before the search; empty: no file
        std::vector<Device> devices;
        int instanceCount; // above 1 repeats a failed discovery on the master
        // What findDevice returns: in these rows 1 when it connects or raises an alert, -1
        // otherwise.
        int result;
        // The rows use 1 when the saved address is the right device, -1 when it answers wrongly,
        // -2 when it is dead and -4 with no "IP.txt".
        int savedCheck; // the code of "CheckAndLoad Result"
        End end;
        // An empty deviceIp is not checked.
        std::string deviceIp, serial, ipFile;
        // Expected devicePort; 0 when no connection is made.
        int port;
        std::vector<std::vector<std::string>> requests; // per device; empty: not checked
        std::size_t greetings;                          // seen by each emulated device
        std::vector<std::string> logged, notLogged;
    };

    // Exactly 200 bytes, one more than the 199 of the shortDinfo row, which is not accepted; the
    // assertion stops the test if no padding reached 200.
    const std::string dinfo200 = DinfoOfLength (DinfoFields (storedSerial), 200);
    ASSERT_EQ (dinfo200.size(), 200u);
    const ScriptedDevice::Script script200 { { "/dinfo", { dinfo200 } }, { "/info", { InfoWithPort ("4100") } } };

    const Row rows[] = {
        { "saved address is the right device",
          storedSerial,
          "127.0.0.2",
          { { "127.0.0.2" } },
          0,
          1,
          1,
          End::connectedFromSavedAddress,
          "127.0.0.2",
          storedSerial,
          "127.0.0.2",
          statePort,
          { connectRequests },
          0,
          { "35:::Device gefunden " },
          {} },
        { "saved address dead, one device discovered",
          storedSerial,
          "127.0.0.9",
          { { "127.0.0.3" } },
          0,
          1,
          -2,
          End::connectedFromDiscovery,
          "127.0.0.3",
          storedSerial,
          "127.0.0.3",
          statePort,
          { connectRequests },
          1,
          { "35::: Mit Broadcast Device gefunden " },
          {} },
        { "nothing saved, the device found gives its serial",
          "",
          "",
          { { "127.0.0.3" } },
          0,
          1,
          -4,
          End::connectedFromDiscovery,
          "127.0.0.3",
          storedSerial,
          "127.0.0.3",
          statePort,
          { connectRequests },
          1,
          {},
          {} },
        { "saved address holds a device of another serial",
          storedSerial,
          "127.0.0.4",
          { { "127.0.0.4", otherSerial } },
          0,
          1,
          -1,
          End::otherDeviceAlert,
          "127.0.0.4",
          storedSerial,
          "127.0.0.4",
          0,
          { { "/dinfo", "/dinfo" } },
          1,
          {},
          { wrongSavedLine } },
        { "two devices of other serials",
          storedSerial,
          "",
          { { "127.0.0.5", "QM00000005" }, { "127.0.0.6", "QM00000006" } },
          0,
          1,
          -4,
          End::severalDevicesAlert,
          "",
          storedSerial,
          lastFound,
          0,
          { checkRequest, checkRequest },
          1,
          {},
          {} },
        { "two devices, one of them the stored serial",
          storedSerial,
          "",
          { { "127.0.0.5", "QM00000005" }, { "127.0.0.6", storedSerial } },
          0,
          1,
          -4,
          End::connectedFromDiscovery,
          "127.0.0.6",
          storedSerial,
          "127.0.0.6",
          statePort,
          {},
          1,
          {},
          {} },
        { "two devices and no serial stored: the first found is taken",
          "",
          "",
          { { "127.0.0.5", "QM00000005" }, { "127.0.0.6", "QM00000006" } },
          0,
          1,
          -4,
          End::connectedFromDiscovery,
          firstFound,
          firstFound,
          firstFound,
          statePort,
          {},
          1,
          {},
          {} },
        { "two devices of the wrong kind, no serial stored",
          "",
          "",
          { { "127.0.0.5", "QM00000005", HttpFault::missingShortName },
            { "127.0.0.6", "QM00000006", HttpFault::missingShortName } },
          0,
          1,
          -4,
          End::chooseDeviceAlert,
          "",
          "",
          lastFound,
          0,
          { checkRequest, checkRequest },
          1,
          {},
          {} },
        { "one device of the wrong kind",
          "",
          "",
          { { "127.0.0.7", storedSerial, HttpFault::missingShortName } },
          0,
          -1,
          -4,
          End::notAccepted,
          "127.0.0.7",
          "",
          "127.0.0.7",
          0,
          { checkRequest },
          1,
          {},
          {} },
        { "one device of the wrong kind, master among other instances",
          "",
          "",
          { { "127.0.0.7", storedSerial, HttpFault::missingShortName } },
          2,
          -1,
          -4,
          End::notAccepted,
          "127.0.0.7",
          "",
          "127.0.0.7",
          0,
          { { "/dinfo", "/dinfo" } },
          2,
          {},
          {} },
        { "saved device answers \"/dinfo\" with 199 characters",
          storedSerial,
          "127.0.0.8",
          { { "127.0.0.8", storedSerial, HttpFault::shortDinfo } },
          0,
          -1,
          -1,
          End::notAccepted,
          "127.0.0.8",
          storedSerial,
          "127.0.0.8",
          0,
          { { "/dinfo", "/dinfo" } },
          1,
          { wrongSavedLine, "101:::Error in CheckRightDevice, length is 199 returned = " + statusLine },
          {} },
        { "saved device answers \"/dinfo\" with 200 characters",
          storedSerial,
          "127.0.0.10",
          { { "127.0.0.10", "", HttpFault::none, script200 } },
          0,
          1,
          1,
          End::connectedFromSavedAddress,
          "127.0.0.10",
          storedSerial,
          "127.0.0.10",
          statePort,
          { connectRequests },
          0,
          {},
          {} },
        { "no device at all",
          storedSerial,
          "",
          {},
          0,
          -1,
          -4,
          End::nothingFound,
          "",
          storedSerial,
          noFile,
          0,
          {},
          0,
          {},
          {} },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        ForgetFiles();
        // Each row starts from fresh files and a fresh Instance, so nothing of the previous row's
        // search carries over.
        Instance instance (row.instanceCount);
        // An empty serial stands for none stored.
        instance.data.StoreSerial (row.known);
        if (! row.saved.empty())
        {
            ASSERT_TRUE (WriteBytes (instance.File ("IP.txt"), row.saved));
        }
        Start (row.devices);

        EXPECT_EQ (instance.finder.findDevice(), row.result);

        // The results are read from index 1: the first found is ips[1] and the last sits at index
        // count, so two answers give ips[1] and ips[2]; std::max keeps a negative count at index
        // 0.
        const auto found = instance.broadcast.GetResults();
        const auto resolve = [&] (const std::string& text)
        {
            if (text == firstFound)
                return found.ips[1];
            if (text == lastFound)
                return found.ips[static_cast<std::size_t> (std::max (found.count, 0))];
            return text;
        };
        // Only firstFound is resolved for the serial; other rows name it directly.
        const auto expectedSerial = row.serial == firstFound ? found.serials[1].toStdString() : row.serial;

        const bool connected = row.end == End::connectedFromSavedAddress || row.end == End::connectedFromDiscovery;
        const bool alert = row.end == End::otherDeviceAlert || row.end == End::chooseDeviceAlert ||
                           row.end == End::severalDevicesAlert;
        EXPECT_EQ (instance.data.deviceConnected.load(), connected);
        EXPECT_EQ (instance.data.deviceViewRefreshRequest.load(), connected);
        // Only a connection from the saved address sets checkerIdle; Instance starts it false.
        EXPECT_EQ (instance.data.checkerIdle.load(), row.end == End::connectedFromSavedAddress);
        // Alerts and unaccepted devices leave a search pending; finding nothing does not.
        EXPECT_EQ (instance.data.deviceSearchPending.load(), ! connected && row.end != End::nothingFound);
        // deviceFinderBusy stays 1 in the three alert ends and 0 in all others.
        EXPECT_EQ (instance.data.deviceFinderBusy.load(), alert ? 1 : 0);
        EXPECT_EQ (instance.data.otherDeviceAlertRequest.load(), row.end == End::otherDeviceAlert);
        EXPECT_EQ (instance.data.chooseDeviceAlertRequest.load(), row.end == End::chooseDeviceAlert);
        EXPECT_EQ (instance.data.severalDevicesAlertRequest.load(), row.end == End::severalDevicesAlert);
        EXPECT_EQ (instance.data.devicePort.load(), row.port);
        EXPECT_EQ (instance.data.GetSerial(), expectedSerial);
        if (! row.deviceIp.empty())
        {
            EXPECT_EQ (instance.data.GetDeviceIp(), resolve (row.deviceIp));
        }

        const auto ipFile = instance.File ("IP.txt");
        if (row.ipFile == noFile)
        {
            EXPECT_FALSE (ipFile.exists());
        }
        else
        {
            // Otherwise "IP.txt" holds exactly the resolved address, with no line end.
            EXPECT_EQ (ReadBytes (ipFile), resolve (row.ipFile));
        }

        // Only a serial read from the connected device is saved.
        const auto guiSettings = ReadBytes (instance.File ("GuiSettings.txt"));
        if (connected)
        {
            EXPECT_NE (guiSettings.find ("Serial = " + expectedSerial + ";\r\n"), std::string::npos) << guiSettings;
        }
        else
        {
            EXPECT_EQ (guiSettings, "");
        }

        if (row.end == End::otherDeviceAlert)
        {
            // The name comes from the other device's "/dinfo" reply.
            EXPECT_EQ (instance.data.GetDeviceName (0), "Quellm Studio");
        }
        for (int i = 1; row.end == End::severalDevicesAlert && i <= 2; ++i)
            EXPECT_EQ (instance.data.GetDeviceListName (i), found.serials[static_cast<std::size_t> (i)].toStdString());

        if (! row.requests.empty())
        {
            EXPECT_EQ (RequestPaths(), row.requests);
        }
        // devices holds the emulated ones only; rows expect 0 when the saved address connects
        // without a discovery, 1 after one discovery and 2 when a master among other instances
        // repeats it.
        for (const auto& device : devices)
            EXPECT_EQ (device->Greetings().size(), row.greetings);

        const auto log = LogText();
        // The code must start a line, so code 1 cannot match the end of a "-1" line.
        EXPECT_NE (log.find ("\n" + std::to_string (row.savedCheck) + ":::CheckAndLoad Result:::"), std::string::npos)
            << log;
        for (const auto& line : row.logged)
            EXPECT_TRUE (Logged (line)) << line << "\n" << log;
        for (const auto& line : row.notLogged)
            EXPECT_FALSE (Logged (line)) << line << "\n" << log;
    }
}
// The connect steps read the serial once more; what cannot be read from that reply
// keeps the stored serial, and nothing of the reply reaches "GuiSettings.txt".
TEST_F (DeviceFinderTest, UnreadableSerialKeepsTheStoredOne)
{
    // A 300-byte "/dinfo" with a name and model but no serial field.
    const auto withoutSerial = DinfoOfLength ("dname: \"Quellm Studio\", model: \"QUELLM\"", 300);
    struct Row
    {
        const char* what;
        // firstDinfo answers the check; secondDinfo answers the connect step's read and every
        // later "/dinfo".
        std::string known, firstDinfo, secondDinfo, logged;
    } const rows[] = {
        { "\"Error 404\"", storedSerial, GoodDinfo(),
          HttpReply ("<html><body><h1>Error 404</h1></body></html>", "HTTP/1.1 404 Not Found"),
          "101:::Error in GetSerialFromDevice, find 404 1" },
        { "closed without a reply", storedSerial, GoodDinfo(), "", "101:::Error in GetSerialFromDevice, result < 0 1" },
        { "short reply", storedSerial, GoodDinfo(), HttpReply ("{}"),
          "101:::Error in GetSerialFromDevice, length is " + std::to_string (HttpReply ("{}").size()) +
              " returned = " + statusLine },
        { "no \"{SNR: \"", storedSerial, GoodDinfo(), withoutSerial,
          "101:::Error in GetSerialFromDevice, no serial in the reply" },
        { "\"{SNR: \" ends the reply", storedSerial, GoodDinfo(),
          HttpReply (std::string (200, ' ') + "model: \"QUELLM\" {SNR: "),
          "101:::Error in GetSerialFromDevice, no serial in the reply" },
        { "serial that would break the settings file", storedSerial, GoodDinfo(), GoodDinfo ("QM0001;345"),
          "101:::Error in GetSerialFromDevice, no serial in the reply" },
        { "no \"{SNR: \" and no serial stored", "", withoutSerial, withoutSerial,
          "101:::Error in GetSerialFromDevice, no serial in the reply" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        ForgetFiles();
        Instance instance;
        instance.data.StoreSerial (row.known);
        // A saved address makes the search check this device first.
        ASSERT_TRUE (WriteBytes (instance.File ("IP.txt"), "127.0.0.11"));
        Start ({ { "127.0.0.11", "", HttpFault::none,
                   ScriptedDevice::Script { { "/dinfo", { row.firstDinfo, row.secondDinfo } },
                                            { "/info", { InfoWithPort ("4100") } } } } });

        // An unreadable serial does not stop the connection.
        EXPECT_EQ (instance.finder.findDevice(), 1);

        EXPECT_TRUE (instance.data.deviceConnected.load());
        EXPECT_EQ (instance.data.devicePort.load(), statePort);
        EXPECT_EQ (instance.data.GetSerial(), row.known);
        const auto guiSettings = ReadBytes (instance.File ("GuiSettings.txt"));
        // "GuiSettings.txt" may be empty, but if it holds a serial it is the stored one.
        EXPECT_TRUE (guiSettings.empty() || guiSettings.find ("Serial = " + row.known + ";\r\n") != std::string::npos)
            << guiSettings;
        EXPECT_TRUE (Logged (row.logged)) << LogText();
        // The request order stays that of a connection even when the serial read fails.
        EXPECT_EQ (RequestPaths(), (std::vector<std::vector<std::string>> { connectRequests }));
    }
}

// The port comes only from the reply to the finder's own "/info": never from the status
// line, nor from the reply before (here a "/dinfo" that names a port, 4321).
TEST_F (DeviceFinderTest, PortComesOnlyFromItsOwnInfoReply)
{
    // The ", "port": 4321" part lies inside the braces of this 300-byte reply and must not be
    // taken as the port.
    const auto dinfo = DinfoOfLength (DinfoFields (storedSerial) + ", \"port\": 4321", 300);
    // Each script gets this same "/dinfo" and the given "/info".
    const auto scriptedInfo = [&dinfo] (const std::string& info) {
        return ScriptedDevice::Script { { "/dinfo", { dinfo } }, { "/info", { info } } };
    };

    struct Row
    {
        const char* what;
        Device device;
        int port;
        // An empty text is not checked.
        std::string logged;
    } const rows[] = {
        { "the device's port",
          { "127.0.0.12", "", HttpFault::none, scriptedInfo (InfoWithPort ("4100")) },
          statePort,
          "" },
        { "no \"port\"",
          { "127.0.0.12", storedSerial, HttpFault::missingPort },
          0,
          "99999:::ACHTUNG PORT NICHT GEFUNDEN" },
        // Read where a missing marker would put it, this reply gives 12345.
        { "no \"port\", digits after the sixth character",
          { "127.0.0.12", "", HttpFault::none, scriptedInfo ("{\"id\":12345, \"Quellm Studio\":[]}") },
          0,
          "99999:::ACHTUNG PORT NICHT GEFUNDEN" },
        { "closed without a reply",
          { "127.0.0.12", "", HttpFault::none, scriptedInfo ("") },
          0,
          "101:::Error in CheckDeviceSequenz, length is 0 returned =  1" },
        { "connection reset",
          { "127.0.0.12", "", HttpFault::none, scriptedInfo (resetConnection) },
          0,
          "101:::Error in GetDevicePort, result < 0 1" },
        { "\"Error 404\"",
          { "127.0.0.12", storedSerial, HttpFault::notFoundInfo },
          0,
          "101:::Error in GetDevicePort, find 404 1" },
        { "\"port\" ends the reply",
          { "127.0.0.12", "", HttpFault::none, scriptedInfo (HttpReply ("{\"Quellm Studio\":[], \"port")) },
          0,
          "101:::Error in GetDevicePort, no valid port in the reply" },
        { "no port number",
          { "127.0.0.12", "", HttpFault::none, scriptedInfo (InfoWithPort ("70000")) },
          0,
          "101:::Error in GetDevicePort, no valid port in the reply" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        ForgetFiles();
        Instance instance;
        instance.data.StoreSerial (storedSerial);
        ASSERT_TRUE (WriteBytes (instance.File ("IP.txt"), "127.0.0.12"));
        Start ({ row.device });

        // A failed port read still connects with result 1, leaving devicePort 0.
        EXPECT_EQ (instance.finder.findDevice(), 1);

        EXPECT_TRUE (instance.data.deviceConnected.load());
        EXPECT_EQ (instance.data.devicePort.load(), row.port);
        if (! row.logged.empty())
        {
            EXPECT_TRUE (Logged (row.logged)) << LogText();
        }
    }
}

TEST_F (DeviceFinderTest, QuitFlagEndsTheSearchPromptly)
{
    struct Row
    {
        const char* what;
        // When true, pleaseExit is set before the search starts; otherwise it is raised once some
        // device has a request.
        bool raisedBefore;
        std::string saved;
        std::vector<Device> devices;
        std::size_t requests, greetings; // of all devices together
    } const rows[] = {
        { "raised before the search", true, "127.0.0.2", { { "127.0.0.2" } }, 0, 0 },
        { "raised while the saved device holds its reply",
          false,
          "127.0.0.2",
          { { "127.0.0.2", storedSerial, HttpFault::acceptNeverAnswer } },
          1,
          0 },
        { "raised while the first discovered device holds its reply",
          false,
          "",
          { { "127.0.0.5", "QM00000005", HttpFault::acceptNeverAnswer },
            { "127.0.0.6", "QM00000006", HttpFault::acceptNeverAnswer },
            { "127.0.0.7", "QM00000007", HttpFault::acceptNeverAnswer } },
          1,
          3 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        ForgetFiles();
        Instance instance;
        instance.data.StoreSerial (storedSerial);
        // Time limits no device outlasts here: only the quit flag can end the waits.
        TCPIP::TimeLimits longLimits;
        // 60 s for each wait, against the 10 s the test waits for the search below.
        longLimits.connectMs = longLimits.sendMs = longLimits.receiveMs = longLimits.wholeReplyMs = 60000;
        instance.tcpip.SetTimeLimits (longLimits);
        if (! row.saved.empty())
        {
            ASSERT_TRUE (WriteBytes (instance.File ("IP.txt"), row.saved));
        }
        Start (row.devices);

        // The requests of all devices, added up.
        const auto requestCount = [this]
        {
            std::size_t count = 0;
            for (const auto& paths : RequestPaths())
                count += paths.size();
            return count;
        };

        if (row.raisedBefore)
            instance.data.pleaseExit = true;
        // The search runs on its own thread so this one can raise the flag while the search waits
        // on a device.
        auto search = std::async (std::launch::async, [&instance] { return instance.finder.findDevice(); });
        if (! row.raisedBefore)
        {
            // The flag goes up only after a device holds a request, so the search is inside a
            // wait.
            EXPECT_TRUE (Eventually ([&] { return requestCount() > 0; }));
            instance.data.pleaseExit = true;
        }

        // 10 s is far below the 60 s limits, so a ready result means the flag ended the wait.
        ASSERT_EQ (search.wait_for (10s), std::future_status::ready) << "the search did not end";
        EXPECT_EQ (search.get(), DeviceFinder::stoppedForQuit);

        // With the flag raised first, no request is sent; otherwise only the one that was held,
        // even in the row where the discovery reached all three devices.
        EXPECT_EQ (requestCount(), row.requests);
        std::size_t greetings = 0;
        for (const auto& device : devices)
            greetings += device->Greetings().size();
        EXPECT_EQ (greetings, row.greetings);
        // A quit leaves nothing busy, no connection, a search still pending, no alert, the serial
        // untouched and no settings file.
        EXPECT_EQ (instance.data.deviceFinderBusy.load(), 0);
        EXPECT_FALSE (instance.data.deviceConnected.load());
        EXPECT_TRUE (instance.data.deviceSearchPending.load());
        EXPECT_FALSE (instance.data.otherDeviceAlertRequest.load() || instance.data.chooseDeviceAlertRequest.load() ||
                      instance.data.severalDevicesAlertRequest.load());
        EXPECT_EQ (instance.data.GetSerial(), storedSerial);
        EXPECT_FALSE (instance.File ("GuiSettings.txt").exists());
        EXPECT_TRUE (Logged ("0:::DeviceFinderForceQuit:::")) << LogText();
    }
}

using DeviceFinderName = TempFoldersTest;

TEST_F (DeviceFinderName, NameIsReadWithinTheReplyOnly)
{
    // Content-Length claims 99 bytes the replies do not hold, so GetDName must read within the
    // text it is given.
    const std::string head = statusLine + "\r\nContent-Length: 99\r\n\r\n";
    struct Case
    {
        const char* what;
        std::string reply, name;
    } const cases[] = {
        { "quoted name", head + "{SNR: \"QM00012345\", dname: \"Quellm Studio\", mac: \"x\"}", "Quellm Studio" },
        { "no closing quote within 30 characters", head + "{dname: \"" + std::string (40, 'A'), std::string (30, 'A') },
        { "no \"dname:\"", head + "{SNR: \"QM00012345\"}", "" },
        { "\"dname:\" ends the reply", head + "{dname:", "" },
    };

    Instance instance;
    // All cases use one Instance; with no closing quote within 30 characters, 40 'A's come back as
    // 30.
    for (const auto& c : cases)
        EXPECT_EQ (instance.finder.GetDName (c.reply), c.name) << c.what;

    // With pleaseExit raised, GetDName returns "Exit" in place of the name and logs the quit line
    // in the product folder.
    instance.data.pleaseExit = true;
    EXPECT_EQ (instance.finder.GetDName (cases[0].reply), "Exit");
    EXPECT_NE (ReadBytes (folders.ProductFolder().getChildFile (LogDetail::LogFileName()))
                   .find ("0:::DeviceFinderForceQuit2:::"),
               std::string::npos);
}
} // namespace
