/*
 * Runs an emulated device on one IPv4 address. Impl holds the device state, the traffic log, the
 * fault switches and the running parts: the state sender, discovery responder, HTTP endpoints and
 * server, and the datagram flood. Start checks the address, builds and starts the parts, and on
 * failure takes them down and keeps the error. lock guards the error text and discovery serial,
 * while componentsLock guards the part pointers and the state destination, which the HTTP hooks
 * also reach. Each state setter changes DeviceState and then notifies the sender.
 */
#include "DeviceEmulator.h"

#include "DatagramFlood.h"
#include "DeviceState.h"
#include "DeviceTexts.h"
#include "DiscoveryResponder.h"
#include "HttpEndpoints.h"
#include "HttpServer.h"
#include "LocalNetworks.h"
#include "Sockets.h"
#include "StateSender.h"
#include "TrafficLog.h"

#include <algorithm>
#include <optional>
#include <thread>

namespace emulator
{
namespace
{
constexpr int httpPort = 80;
} // namespace

struct DeviceEmulator::Impl
{
    // discoverySerial starts as the configured serial; SetDiscoverySerial later changes what
    // discovery replies name, without touching config.
    explicit Impl (DeviceConfig configuration) : config (std::move (configuration)), discoverySerial (config.serial) {}

    void SetError (const std::string& error)
    {
        std::lock_guard<std::mutex> guard (lock);
        lastError = error;
    }

    // Returns a copy taken under the lock; the discovery responder reads the serial through this,
    // via the callback passed at construction.
    std::string DiscoverySerial() const
    {
        std::lock_guard<std::mutex> guard (lock);
        return discoverySerial;
    }

    // Does nothing before the first Start; after a Stop it still reaches the stopped sender, which
    // is kept.
    void NotifyChange()
    {
        std::lock_guard<std::mutex> guard (componentsLock);
        if (sender)
            sender->Notify();
    }

    // Text that is not an IPv4 address is ignored. A valid address is remembered even without a
    // sender, and StartComponents applies it to the next sender it builds.
    void InfoRequested (const std::string& requester)
    {
        const auto address = ParseIpv4 (requester);
        if (! address)
            return;
        std::lock_guard<std::mutex> guard (componentsLock);
        stateDestination = address;
        if (sender)
            sender->SetDestination (*address);
    }

    bool StartComponents (in_addr address, const LocalNetworks& networks, std::string& error);
    void StopComponents();

    const DeviceConfig config;
    DeviceState state;
    TrafficLog log;
    // The fault switches are atomics, so the test thread can change them while the parts read them
    // without a lock.
    std::atomic<HttpFault> httpFault { HttpFault::none };
    std::atomic<DiscoveryFault> discoveryFault { DiscoveryFault::none };
    std::atomic<StateFault> stateFault { StateFault::none };
    std::atomic<bool> running { false };

    mutable std::mutex lock;
    std::string lastError;
    std::string discoverySerial;

    // Held while components are made or taken apart, and by the hooks that reach them.
    mutable std::mutex componentsLock;
    std::optional<in_addr> stateDestination;
    std::unique_ptr<StateSender> sender;
    std::unique_ptr<DiscoveryResponder> discovery;
    std::unique_ptr<HttpEndpoints> endpoints;
    std::unique_ptr<HttpServer> http;
    // Not guarded by componentsLock; the flood does its own stopping.
    DatagramFlood flood;
};

bool DeviceEmulator::Impl::StartComponents (in_addr address, const LocalNetworks& networks, std::string& error)
{
    StateSender::Settings senderSettings;
    senderSettings.ownAddress = address;
    senderSettings.wrongSenderAddress = config.wrongSenderAddress;
    senderSettings.port = config.statePort;
    // A negative interval is clamped, so -5 becomes 0 ms.
    senderSettings.interval = std::chrono::milliseconds (std::max (0, config.stateIntervalMs));
    senderSettings.deviceName = config.name;
    senderSettings.networks = networks;

    DiscoveryResponder::Settings discoverySettings;
    discoverySettings.ownAddress = address;
    discoverySettings.networks = networks;
    discoverySettings.shortName = config.shortName;
    discoverySettings.lateReplyDelay = std::chrono::milliseconds (config.lateReplyDelayMs);

    HttpEndpoints::Hooks hooks;
    // Both hooks run from HTTP handling and take componentsLock, which is why StopComponents stops
    // the server outside that lock.
    hooks.infoRequested = [this] (const std::string& requester) { InfoRequested (requester); };
    hooks.stateChanged = [this] { NotifyChange(); };

    {
        // All parts are swapped in under one lock, so readers and hooks never see a mix of old and
        // new.
        std::lock_guard<std::mutex> guard (componentsLock);
        sender = std::make_unique<StateSender> (senderSettings, state, stateFault);
        discovery = std::make_unique<DiscoveryResponder> (discoverySettings, log, discoveryFault,
                                                          [this] { return DiscoverySerial(); });
        endpoints = std::make_unique<HttpEndpoints> (config, state, log, httpFault, hooks);
        // The handler dereferences endpoints without a lock, so endpoints are reset only after the
        // server has stopped.
        http = std::make_unique<HttpServer> (address, httpPort, std::chrono::milliseconds (config.splitPauseMs),
                                             [this] (const std::string& request, const std::string& peer)
                                             { return endpoints->Handle (request, peer); });
        if (stateDestination)
            sender->SetDestination (*stateDestination);
    }
    // The && chain stops at the first failure, leaving later parts unstarted; Start then tears all
    // of them down. The server starts without listening when the HTTP fault is noListener.
    return sender->Start (error) && discovery->Start (error) && http->Start (httpFault != HttpFault::noListener, error);
}

void DeviceEmulator::Impl::StopComponents()
{
    flood.Stop();
    // The HTTP thread reaches the sender through the hooks, so it ends first and without the lock.
    std::unique_ptr<HttpServer> stoppingHttp;
    {
        std::lock_guard<std::mutex> guard (componentsLock);
        // Moving the server out under the lock makes http null for LastError, OpenHttpConnections
        // and SetHttpFault while it is stopped unlocked.
        stoppingHttp = std::move (http);
    }
    if (stoppingHttp)
        stoppingHttp->Stop();

    std::lock_guard<std::mutex> guard (componentsLock);
    if (discovery)
        discovery->Stop();
    if (sender)
        sender->Stop();
    // Only now is it sure that no request handler can still use endpoints.
    discovery.reset();
    endpoints.reset();
    // The stopped sender stays until the next Start, so its count stays readable.
}

DeviceEmulator::DeviceEmulator (DeviceConfig config) : impl (std::make_unique<Impl> (std::move (config))) {}

// StopComponents checks each pointer, so this also runs for an emulator that was never started.
DeviceEmulator::~DeviceEmulator() { Stop(); }

bool DeviceEmulator::Start()
{
    if (impl->running)
    {
        impl->SetError ("already running");
        return false;
    }
    const auto address = ParseIpv4 (impl->config.address);
    if (! address)
    {
        impl->SetError ("not an IPv4 address: \"" + impl->config.address + "\"");
        return false;
    }
    const auto networks = LocalNetworks::Read();
    // Refuses any address that is neither loopback nor on a qtest interface before anything binds.
    if (! networks.MayBind (*address))
    {
        impl->SetError ("refusing " + impl->config.address + ": neither loopback nor an address of a qtest interface");
        return false;
    }

    std::string error;
    if (! impl->StartComponents (*address, networks, error))
    {
        // Takes down whatever StartComponents had already made.
        impl->StopComponents();
        impl->SetError (error);
        return false;
    }
    // Clearing the setup error lets LastError fall back to the HTTP server's runtime error.
    impl->SetError ({});
    impl->running = true;
    return true;
}

void DeviceEmulator::Stop()
{
    impl->StopComponents();
    impl->running = false;
}

// A setup error wins over the server's runtime error. The two locks are taken one after the other,
// never held together.
std::string DeviceEmulator::LastError() const
{
    std::string runtimeError;
    {
        std::lock_guard<std::mutex> guard (impl->componentsLock);
        if (impl->http)
            runtimeError = impl->http->LastError();
    }
    std::lock_guard<std::mutex> guard (impl->lock);
    return impl->lastError.empty() ? runtimeError : impl->lastError;
}

const DeviceConfig& DeviceEmulator::Config() const noexcept { return impl->config; }

ControlRecord DeviceEmulator::GetControl (int control) const { return impl->state.GetControl (control); }

// Each setter here changes the state first and then notifies, so the sender sees the new value.
void DeviceEmulator::SetControl (int control, const ControlRecord& record)
{
    impl->state.SetControl (control, record);
    impl->NotifyChange();
}

void DeviceEmulator::TurnOnPanel (int control, int value)
{
    impl->state.TurnOnPanel (control, value);
    impl->NotifyChange();
}

void DeviceEmulator::SetComp (int first, int second)
{
    impl->state.SetComp (first, second);
    impl->NotifyChange();
}

void DeviceEmulator::SetClip (int clip)
{
    impl->state.SetClip (clip);
    impl->NotifyChange();
}

float DeviceEmulator::GetBalance() const { return impl->state.Balance(); }

// The fault is stored before the listening switch, so requests already see it. The loop then polls
// every millisecond for up to 3 s until the server's state matches, and returns quietly when the
// deadline passes.
void DeviceEmulator::SetHttpFault (HttpFault fault)
{
    impl->httpFault = fault;
    const bool listen = fault != HttpFault::noListener;
    {
        std::lock_guard<std::mutex> guard (impl->componentsLock);
        if (impl->http)
            impl->http->SetListening (listen);
    }

    // A unit switched back on answers from the moment this returns: a client that connects
    // right after must not be refused because the server thread had not come round yet.
    // Waited for outside the lock, which a request being answered may need.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (3);
    while (std::chrono::steady_clock::now() < deadline)
    {
        {
            std::lock_guard<std::mutex> guard (impl->componentsLock);
            // A null server means it is stopped, so there is nothing to wait for.
            if (impl->http == nullptr || impl->http->IsListening() == listen)
                return;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

void DeviceEmulator::SetDiscoveryFault (DiscoveryFault fault) { impl->discoveryFault = fault; }

void DeviceEmulator::SetStateFault (StateFault fault) { impl->stateFault = fault; }

void DeviceEmulator::SetDiscoverySerial (const std::string& serial)
{
    std::lock_guard<std::mutex> guard (impl->lock);
    impl->discoverySerial = serial;
}

std::vector<std::string> DeviceEmulator::Requests() const { return impl->log.Requests(); }

std::vector<ReceivedRequest> DeviceEmulator::TimedRequests() const { return impl->log.TimedRequests(); }

void DeviceEmulator::ClearRequests() { impl->log.ClearRequests(); }

int DeviceEmulator::OpenHttpConnections() const
{
    std::lock_guard<std::mutex> guard (impl->componentsLock);
    return impl->http != nullptr ? impl->http->OpenConnections() : 0;
}

std::vector<std::string> DeviceEmulator::Greetings() const { return impl->log.DiscoveryDatagrams(); }

std::string DeviceEmulator::StateMessage() const
{
    return StateMessageText (impl->config.name, impl->state.Snapshot());
}

// error starts as the refusal text. SendBurst may replace it with a socket error, and it is kept
// only when a check or the send fails.
void DeviceEmulator::FloodDiscoveryPort (const std::string& address, int datagrams)
{
    const auto from = ParseIpv4 (impl->config.address);
    const auto to = ParseIpv4 (address);
    const auto networks = LocalNetworks::Read();
    std::string error = "flood refused: " + address + " is not in loopback or a qtest network";
    if (from && to && networks.MayBind (*from) && networks.MaySendTo (*to))
        if (DatagramFlood::SendBurst (*from, *to, DiscoveryResponder::replyPort, datagrams, error))
            return;
    impl->SetError (error);
}

// Same checks as FloodDiscoveryPort; a flood already running is stopped by Start before the new
// one begins.
bool DeviceEmulator::StartDiscoveryFlood (const std::string& address)
{
    const auto from = ParseIpv4 (impl->config.address);
    const auto to = ParseIpv4 (address);
    const auto networks = LocalNetworks::Read();
    std::string error = "flood refused: " + address + " is not in loopback or a qtest network";
    if (from && to && networks.MayBind (*from) && networks.MaySendTo (*to))
        if (impl->flood.Start (*from, *to, DiscoveryResponder::replyPort, error))
            return true;
    impl->SetError (error);
    return false;
}

void DeviceEmulator::StopDiscoveryFlood() { impl->flood.Stop(); }

// Goes through the info-request path, so text that is not an address is ignored.
void DeviceEmulator::SetStateDestination (const std::string& address) { impl->InfoRequested (address); }

// Stays readable after Stop because the stopped sender is kept; it is 0 before the first Start.
int DeviceEmulator::StateMessagesSent() const
{
    std::lock_guard<std::mutex> guard (impl->componentsLock);
    return impl->sender ? impl->sender->MessagesSent() : 0;
}
} // namespace emulator
