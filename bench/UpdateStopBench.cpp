// quell-update-stop-bench: how long the message thread waits on the update check when its
// owner goes while the update server holds the reply: stalled after its headers and first
// bytes, or trickling it at 200 bytes a second. The two waits of the editor's destructor
// are timed as it runs them, on the message thread: stopping the "Call Home Thread"'s
// check and joining the thread, and deleting the menu's ManualUpdateCheck.

#include <JuceHeader.h>

#include <arpa/inet.h>

#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FigureTable.h"
#include "MessageLoop.h"
#include "NetworkGuard.h"
#include "Percentiles.h"
#include "ScratchFolders.h"
#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
#include "core/WorkerThread.h"
#include "dialogs/CallHome.h"
#include "dialogs/ManualUpdateCheck.h"
#include "platform/UserFolders.h"
#include "update_server/UpdateServer.h"

namespace
{
constexpr double stopTargetMs = 200.0;
constexpr int beginBoundMs = 30000;

double NowMs() { return juce::Time::getMillisecondCounterHiRes(); }

// Until the server has begun `count` replies in all, and the bytes have crossed loopback:
// from then on the client reads the body.
bool WaitForReplies (const updateserver::UpdateServer& server, int count)
{
    const auto end = NowMs() + beginBoundMs;
    while (server.RepliesBegun() < count && NowMs() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    return server.RepliesBegun() >= count;
}

struct Held
{
    const char* name;
    updateserver::Config config;
};

struct Waits
{
    std::vector<double> editorClose, menuCheck;
};

// One round of each owner against the server; false when the server never got the request.
bool MeasureRound (updateserver::UpdateServer& server, GlobalData& data, const GlobalSettings& settings,
                   const juce::String& base, Waits& waits)
{
    // The daily check is due only on a new day: forget the day recorded.
    UserFolders::GetLocalAppDataFolder().getChildFile (GlobalSettings::makerNameText).deleteRecursively();

    // The editor's pair, as its constructor starts it and its destructor ends it.
    auto callHome = std::make_unique<CallHome> (&data, &settings, base);
    WorkerThread callHomeThread;
    auto* check = callHome.get();
    callHomeThread.Start ([check] { check->calling(); });
    if (! WaitForReplies (server, server.RepliesBegun() + 1))
        return false;
    waits.editorClose.push_back (bench::OnMessageThread (
        [&]
        {
            const auto start = NowMs();
            callHome->Stop();
            callHomeThread.Join();
            callHome.reset();
            return NowMs() - start;
        }));

    // The menu's check, made, started and deleted on the message thread.
    const auto before = server.RepliesBegun();
    auto manual = bench::OnMessageThread (
        [&]
        {
            auto made = std::make_unique<ManualUpdateCheck> (&data, &settings, base);
            made->Start();
            return made;
        });
    if (! WaitForReplies (server, before + 1))
        return false;
    waits.menuCheck.push_back (bench::OnMessageThread (
        [&]
        {
            const auto start = NowMs();
            manual.reset();
            return NowMs() - start;
        }));
    return true;
}

void AddRows (FigureTable& table, const std::string& what, const std::vector<double>& samples)
{
    const auto p = Percentiles::Of (samples);
    table.Add (what + ", p50 / max (rounds)",
               { FigureTable::Format (p.p50, " ms") + " / " + FigureTable::Format (p.maximum, " ms") + " (" +
                 std::to_string (p.count) + ")" },
               "≤ " + FigureTable::Format (stopTargetMs, " ms", 0) + ", every round", p.maximum <= stopTargetMs);
}

int Run (int rounds)
{
    in_addr loopback {};
    inet_pton (AF_INET, "127.0.0.1", &loopback);

    updateserver::Config stalled;
    stalled.mode = updateserver::Mode::stalled;
    updateserver::Config trickle;
    trickle.mode = updateserver::Mode::trickle;
    trickle.trickleBytesPerSecond = 200;

    GlobalSettings settings;
    GlobalData data { settings };
    data.SetSerial ("ABC1234567");

    FigureTable table ({ "message thread held when the owner goes" });
    bool measured = true;
    for (const auto& held :
         { Held { "stalled after its first bytes", stalled }, Held { "trickling 200 B/s", trickle } })
    {
        updateserver::UpdateServer server (held.config);
        if (std::string error; ! server.Start (loopback, 0, error))
        {
            std::cerr << "quell-update-stop-bench: " << error << "\n";
            return 1;
        }
        const auto base = "http://127.0.0.1:" + juce::String (server.Port());

        Waits waits;
        bench::RunBesideMessageLoop (
            [&]
            {
                for (int round = 0; round < rounds && measured; ++round)
                    measured = MeasureRound (server, data, settings, base, waits);
                // The answers the checks posted find their owners gone.
                bench::OnMessageThread ([] {});
            });
        if (! measured)
        {
            std::cerr << "quell-update-stop-bench: the server never got the request\n";
            return 1;
        }
        AddRows (table, std::string ("Editor closed (check stopped, thread joined), server ") + held.name,
                 waits.editorClose);
        AddRows (table, std::string ("Menu's check deleted, server ") + held.name, waits.menuCheck);
    }

    table.PrintWithMisses (std::cout);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    NetworkGuard::ExitUnlessPrivate (argv[0]);
    const auto rounds = FigureTable::CountOption (argc, argv, "--update-rounds", 10);
    if (! rounds)
        return 2;

    const juce::ScopedJuceInitialiser_GUI framework;
    const ScratchFolders scratch;
    return Run (*rounds);
}
