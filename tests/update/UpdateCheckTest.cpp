/*
 * Checks the update checks against a local updateserver::UpdateServer: the manual
 * ManualUpdateCheck, the daily CallHome and the bounded UpdateRequest. The UpdateCheck fixture
 * starts a server per test on a free loopback port, records pages that would be opened, and reads
 * the modal alert the user would see. The tests compare the exact request, the alert's title,
 * message, icon and buttons, and the opened pages. Others check that checks end promptly when
 * stopped while a server holds them, that replies are cut at their time and size bounds, and that
 * the automatic check asks at most once a day.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <curl/curl.h>

#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
#include "core/WorkerThread.h"
#include "core/WriteLog.h"
#include "dialogs/CallHome.h"
#include "dialogs/ManualUpdateCheck.h"
#include "dialogs/UpdateRequest.h"
#include "platform/WebPages.h"
#include "unit/MessagePump.h"
#include "unit/PresetTestSupport.h"
#include "unit/TempFolders.h"
#include "update_server/UpdateServer.h"

namespace
{
using MessagePump::PumpMessagesUntil;
using updateserver::Mode;

// Far beyond any answer here, the server that stays silent included (its 10 s time-out),
// and the slower sanitizer builds.
constexpr int answerBoundMs = 120000;
const juce::String pagePrefix = "https://www.harveltaudiowerkhaus.com";

in_addr Loopback()
{
    in_addr address {};
    inet_pton (AF_INET, "127.0.0.1", &address);
    return address;
}

// What the framework's libcurl requests carry as their agent.
std::string UserAgent() { return std::string ("curl/") + curl_version_info (CURLVERSION_NOW)->version; }

// The alert on top, as the user sees it.
struct Alert
{
    juce::String title, message;
    juce::MessageBoxIconType icon;
    juce::StringArray buttons;
};

// Only the first modal component is looked at. Anything other than an AlertWindow counts as no
// alert.
juce::AlertWindow* TopAlert()
{
    auto* manager = juce::ModalComponentManager::getInstance();
    return manager->getNumModalComponents() > 0 ? dynamic_cast<juce::AlertWindow*> (manager->getModalComponent (0))
                                                : nullptr;
}

std::optional<Alert> ReadAlert (juce::AlertWindow* alert)
{
    if (alert == nullptr)
        return std::nullopt;
    // The window gives its message only as part of its accessible description.
    const auto message = alert->getDescription().fromFirstOccurrenceOf (alert->getName() + ". ", false, false);
    Alert read { alert->getName(), message, alert->getAlertType(), {} };
    // Buttons are collected in child order, and the tests compare this list in that order.
    for (auto* child : alert->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            read.buttons.add (button->getButtonText());
    return read;
}

// Answers the alert on top as a click on its button number `result` would (1: the first).
void Answer (int result)
{
    // When no alert is open nothing is closed, but posted messages are still pumped.
    if (auto* alert = TopAlert())
        alert->exitModalState (result);
    // The window's callback runs from a message posted by its end.
    PresetTestSupport::PumpPostedMessages();
}

class UpdateCheck : public TempFoldersTest
{
protected:
    // The opener is replaced before any check runs, so an offered download lands in opened. A
    // serial is set because a check without one asks nothing.
    void SetUp() override
    {
        PresetTestSupport::IgnoreXErrors();
        WebPages::SetOpenerForTests ([this] (const juce::String& address) { opened.add (address); });
        data.SetSerial ("ABC1234567");
    }

    // Open alerts are dismissed with result 0 until none remain. The opener, which captures this
    // fixture, is then removed before the fixture goes.
    void TearDown() override
    {
        while (TopAlert() != nullptr)
            Answer (0);
        WebPages::SetOpenerForTests (nullptr);
        TempFoldersTest::TearDown();
    }

    // Replacing server destroys any earlier one, which the loop tests rely on. Port 0 lets the
    // system pick a free port, which base then carries. A failed start records a fatal failure
    // with the server's error but returns only from Serve.
    void Serve (updateserver::Config config)
    {
        server = std::make_unique<updateserver::UpdateServer> (config);
        std::string error;
        ASSERT_TRUE (server->Start (Loopback(), 0, error)) << error;
        base = "http://127.0.0.1:" + juce::String (server->Port());
    }

    // The manual check, from the start to its answer on the message thread.
    std::optional<UpdateCheckOutcome> RunManualCheck()
    {
        // If Start refuses, there is no outcome to wait for. Otherwise messages are pumped until
        // the outcome arrives on the message thread, or the bound passes and the empty optional is
        // returned.
        ManualUpdateCheck check (&data, &settings, base);
        std::optional<UpdateCheckOutcome> outcome;
        if (! check.Start ([&outcome] (const UpdateCheckOutcome& o) { outcome = o; }))
            return std::nullopt;
        PumpMessagesUntil ([&outcome] { return outcome.has_value(); }, answerBoundMs);
        return outcome;
    }

    // Builds the exact request the server must log: method and path, Host with the chosen port,
    // the curl agent, Accept, any extra headers and the closing blank line.
    std::string Expected (const char* method, const std::string& extraHeaders = {}) const
    {
        return std::string (method) +
               " /Plugin/Windows/1234567/2_3_10 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string (server->Port()) +
               "\r\nUser-Agent: " + UserAgent() + "\r\nAccept: */*\r\n" + extraHeaders + "\r\n";
    }

    TempFolders folders;
    GlobalSettings settings;
    // data is built from settings, so settings must be declared above it.
    GlobalData data { settings };
    std::unique_ptr<updateserver::UpdateServer> server;
    juce::String base;
    juce::StringArray opened;
};

} // namespace

namespace updateserver
{
// Names the three holding modes for the parameterised test names and failure output; every other
// mode prints as "other".
const char* ModeName (Mode mode)
{
    return mode == Mode::silent    ? "silent"
           : mode == Mode::stalled ? "stalled"
           : mode == Mode::trickle ? "trickle"
                                   : "other";
}

void PrintTo (Mode mode, std::ostream* out) { *out << ModeName (mode); }
} // namespace updateserver

namespace
{
// The manual check posts with an empty body; these are the headers that the POST carries.
const std::string postHeaders = "Content-Type: application/x-www-form-urlencoded\r\nContent-length: 0\r\n";

struct ManualCase
{
    const char* name;
    updateserver::Config config;
    const char* title; // nullptr: nothing is shown
    const char* message;
    juce::MessageBoxIconType icon;
    std::vector<const char*> buttons;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo (const ManualCase& c, std::ostream* out) { *out << c.name; }

class ManualUpdate : public UpdateCheck, public ::testing::WithParamInterface<ManualCase>
{
};

// The defaults let most cases name only the mode.
updateserver::Config In (Mode mode, int redirects = 3, bool declareHugeLength = true)
{
    updateserver::Config config;
    config.mode = mode;
    config.redirects = redirects;
    config.declareHugeLength = declareHugeLength;
    return config;
}

TEST_P (ManualUpdate, AsksWithAnEmptyPostAndShowsTheAnswerOnTheMessageThread)
{
    const auto& c = GetParam();
    Serve (c.config);

    const auto outcome = RunManualCheck();
    ASSERT_TRUE (outcome.has_value()) << "no answer within the bound";
    // Once the outcome has arrived the running count is back to zero, so the check counted itself
    // out.
    EXPECT_EQ (data.updateCheckRunning.load(), 0);

    const auto requests = server->Requests();
    ASSERT_FALSE (requests.empty());
    // Only the first request is compared; redirect cases make more than one.
    EXPECT_EQ (requests.front(), Expected ("POST", postHeaders));

    const auto alert = ReadAlert (TopAlert());
    if (c.title == nullptr)
    {
        // The streamed text is built only when the expectation fails, that is when an alert
        // exists, so alert->title is read only then.
        EXPECT_FALSE (alert.has_value()) << alert->title;
        return;
    }

    ASSERT_TRUE (alert.has_value());
    EXPECT_EQ (alert->title, c.title);
    EXPECT_EQ (alert->message, c.message);
    EXPECT_EQ (alert->icon, c.icon);
    EXPECT_EQ (alert->buttons, juce::StringArray (c.buttons.data(), static_cast<int> (c.buttons.size())));

    // Clicking the first button opens the download only when an update was offered; otherwise
    // nothing may be opened.
    Answer (1);
    if (outcome->answer == UpdateCheckOutcome::Answer::updateAvailable)
        EXPECT_EQ (opened, juce::StringArray (pagePrefix + "/downloads/quellmarindovastrel-2_4_0.zip"));
    else
        EXPECT_TRUE (opened.isEmpty());
}

const char* const question = "Plug-In update available";
const char* const questionText = "Do you want to download the latest version of the Plug-In?";

// Five redirects are still followed to an answer, while six are not. The cases with no title
// expect no alert at all.
INSTANTIATE_TEST_SUITE_P (
    Modes, ManualUpdate,
    ::testing::Values (ManualCase { "update",
                                    In (Mode::update),
                                    question,
                                    questionText,
                                    juce::MessageBoxIconType::NoIcon,
                                    { "Download", "Cancel" } },
                       ManualCase { "latest",
                                    In (Mode::latest),
                                    "Perfect",
                                    "you are on the latest version",
                                    juce::MessageBoxIconType::InfoIcon,
                                    { "OK" } },
                       ManualCase { "notFound",
                                    In (Mode::notFound),
                                    "Server is unavailable",
                                    "Please check your internet connection",
                                    juce::MessageBoxIconType::InfoIcon,
                                    { "OK" } },
                       ManualCase { "uncuttable", In (Mode::uncuttable), nullptr, nullptr, {}, {} },
                       ManualCase { "silent", In (Mode::silent), nullptr, nullptr, {}, {} },
                       ManualCase { "fiveRedirects",
                                    In (Mode::redirect, 5),
                                    question,
                                    questionText,
                                    juce::MessageBoxIconType::NoIcon,
                                    { "Download", "Cancel" } },
                       ManualCase { "sixRedirects", In (Mode::redirect, 6), nullptr, nullptr, {}, {} },
                       ManualCase { "hugeDeclared", In (Mode::huge, 0, true), nullptr, nullptr, {}, {} },
                       ManualCase { "hugeUndeclared", In (Mode::huge, 0, false), nullptr, nullptr, {}, {} }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST_F (UpdateCheck, AnUnsafeDownloadPathIsNeverOffered)
{
    // For each path the check must give no answer, show no alert and open nothing.
    for (const char* path : { ".evil.invalid/x", "//evil.invalid/x", "/a@evil.invalid", "/x:y", "/a\tb" })
    {
        auto config = In (Mode::update);
        config.downloadPath = path;
        Serve (config);
        const auto outcome = RunManualCheck();
        ASSERT_TRUE (outcome.has_value()) << path;
        EXPECT_EQ (outcome->answer, UpdateCheckOutcome::Answer::none) << path;
        EXPECT_EQ (TopAlert(), nullptr) << path;
    }
    EXPECT_TRUE (opened.isEmpty());
}

TEST_F (UpdateCheck, ARefusedConnectionShowsNothing)
{
    Serve (In (Mode::update));
    server->Stop(); // the port is free now: connections are refused
    const auto outcome = RunManualCheck();
    ASSERT_TRUE (outcome.has_value());
    EXPECT_EQ (outcome->answer, UpdateCheckOutcome::Answer::none);
    EXPECT_EQ (TopAlert(), nullptr);
}

TEST_F (UpdateCheck, AHugeReplyIsLeftAfterItsFirstBytes)
{
    Serve (In (Mode::huge, 0, false));
    ASSERT_TRUE (RunManualCheck().has_value());
    // The server sends until the client closes; a client that read on would take gigabytes.
    EXPECT_LT (server->BytesSent(), std::size_t { 64 } * 1024 * 1024);
}

TEST_F (UpdateCheck, WithoutASerialNothingIsAsked)
{
    Serve (In (Mode::update));
    // This clears the serial that SetUp set. The outcome still arrives, but the server logs no
    // request.
    data.SetSerial ("");
    const auto outcome = RunManualCheck();
    ASSERT_TRUE (outcome.has_value());
    EXPECT_EQ (outcome->answer, UpdateCheckOutcome::Answer::none);
    EXPECT_TRUE (server->Requests().empty());
}

// A server that holds its client: silent while it connects, stalled after the first bytes
// of its reply, or trickling the reply at 200 bytes a second.
class StopWhileTheServerHolds : public UpdateCheck, public ::testing::WithParamInterface<Mode>
{
protected:
    // Until the client holds what the server has sent so far: from then on it reads the body.
    bool ServerHoldsRequests (int count)
    {
        // A silent server never begins a reply, so for that mode only the number of requests
        // received is awaited.
        const auto begun = [this, count]
        {
            return static_cast<int> (server->Requests().size()) >= count &&
                   (GetParam() == Mode::silent || server->RepliesBegun() >= count);
        };
        if (! PumpMessagesUntil (begun, answerBoundMs))
            return false;
        PumpMessagesUntil ([] { return false; }, 200); // the bytes cross loopback
        return true;
    }

    // Runs `stop` and tells how long it held this thread. A stop ends the request within a
    // poll; the bound is far beyond that on a busy machine under the sanitizers, and far
    // below the 10 and 20 s the framework's read held a stalled and a trickled reply.
    template <typename Stop> void ExpectEndsAtOnce (Stop&& stop, const char* what)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        stop();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, stopBoundMs) << what << " waited on the server";
    }

    static constexpr double stopBoundMs = 5000.0;
};

TEST_P (StopWhileTheServerHolds, TwoManualChecksCountThemselvesInAndOutAndEndAtOnceWhenTheirOwnerGoes)
{
    Serve (In (GetParam()));
    auto first = std::make_unique<ManualUpdateCheck> (&data, &settings, base);
    auto second = std::make_unique<ManualUpdateCheck> (&data, &settings, base);
    // The second Start on a running check is refused, and each owner counts itself into
    // updateCheckRunning, which reaches 2 here.
    ASSERT_TRUE (first->Start());
    ASSERT_TRUE (second->Start());
    EXPECT_FALSE (first->Start()) << "one check at a time per owner";
    // Both requests must be held by the server before the stops, so each stop interrupts a request
    // in flight.
    ASSERT_TRUE (ServerHoldsRequests (2));

    ExpectEndsAtOnce ([&] { first.reset(); }, "the first check's owner");
    EXPECT_EQ (data.updateCheckRunning.load(), 1) << "the ended check cleared the other's mark";
    ExpectEndsAtOnce ([&] { second.reset(); }, "the second check's owner");
    EXPECT_EQ (data.updateCheckRunning.load(), 0);
    // Pumping for 100 ms lets any answer the ended checks had posted arrive; none may raise an
    // alert.
    PumpMessagesUntil ([] { return false; }, 100);
    EXPECT_EQ (TopAlert(), nullptr) << "an answer reached a check that was gone";
}

TEST_P (StopWhileTheServerHolds, TheAutomaticCheckEndsAtOnceWhenItsEditorCloses)
{
    Serve (In (GetParam()));
    // As the editor runs it: on a worker of its own, stopped and joined when the window closes.
    auto callHome = std::make_unique<CallHome> (&data, &settings, base);
    WorkerThread callHomeThread;
    ASSERT_TRUE (callHomeThread.Start ([&callHome] { callHome->calling(); }));
    ASSERT_TRUE (ServerHoldsRequests (1));

    ExpectEndsAtOnce (
        [&]
        {
            // Stop lets calling return, and Join comes before reset, so the worker never uses a
            // destroyed CallHome.
            callHome->Stop();
            callHomeThread.Join();
            callHome.reset();
        },
        "the editor's close");
    EXPECT_EQ (data.updateCheckRunning.load(), 0);
    PumpMessagesUntil ([] { return false; }, 100);
    EXPECT_EQ (TopAlert(), nullptr);
}

// The three ways a server holds its client, with each test named by ModeName.
INSTANTIATE_TEST_SUITE_P (Modes, StopWhileTheServerHolds,
                          ::testing::Values (Mode::silent, Mode::stalled, Mode::trickle),
                          [] (const auto& modeInfo) { return std::string (updateserver::ModeName (modeInfo.param)); });

// The reply's bounds against a server that trickles it. The product reads for 30 s and
// 64 KiB; these requests are given smaller bounds, so that a test sees them end soon.
TEST_F (UpdateCheck, ATrickledReplyWithinItsBoundsIsReadWhole)
{
    auto config = In (Mode::trickle);
    // A finite trickle lets the default UpdateRequest read the body to its end.
    config.trickleEndless = false;
    Serve (config);
    UpdateRequest request;
    // Fetch converts to false on failure; here it must equal the body UpdateBody builds from the
    // same download path.
    EXPECT_EQ (request.Fetch (base + "/Plugin/Windows/1234567/2_3_10", UpdateRequest::Method::get),
               updateserver::UpdateBody (config.downloadPath));
}

struct TrickleBound
{
    const char* name;
    int readLimitMs;
    std::size_t maxReplyBytes;
};

void PrintTo (const TrickleBound& b, std::ostream* out) { *out << b.name; }

class TrickledReply : public UpdateCheck, public ::testing::WithParamInterface<TrickleBound>
{
};

TEST_P (TrickledReply, EndsAtItsBoundNotAtTheNextFullBuffer)
{
    Serve (In (Mode::trickle)); // 200 bytes a second, without end
    // The case's read-time and reply-size limits replace the defaults.
    UpdateRequest request (GetParam().readLimitMs, GetParam().maxReplyBytes);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE (request.Fetch (base + "/Plugin/Windows/1234567/2_3_10", UpdateRequest::Method::get));
    // Each bound passes within 2 s; a read that waits for 4 KiB takes 20 s. Generous for a
    // busy machine, yet short of that.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 12000.0);
    // At 200 bytes a second, the 1 s bound lets about 200 bytes through, and the 300-byte cap
    // stops the size case after about 1.5 s. Both stay well under 1024.
    EXPECT_LT (server->BytesSent(), std::size_t { 1024 });
}

// The time case allows 1 s and 64 KiB, and the size case 60 s and 300 bytes, so each case reaches
// only its own bound.
INSTANTIATE_TEST_SUITE_P (Bounds, TrickledReply,
                          ::testing::Values (TrickleBound { "time", 1000, std::size_t { 64 } * 1024 },
                                             TrickleBound { "size", 60000, 300 }),
                          [] (const auto& boundInfo) { return std::string (boundInfo.param.name); });

TEST_F (UpdateCheck, TheAutomaticCheckAsksOncePerDayWithAGet)
{
    // A fixed log file name lets the test open the log the check writes.
    LogDetail::FixLogFileNameForTests ("01-01-2026.txt");
    Serve (In (Mode::update));
    {
        CallHome callHome (&data, &settings, base);
        callHome.calling();
    }
    ASSERT_EQ (server->Requests().size(), 1u);
    EXPECT_EQ (server->Requests().front(), Expected ("GET"));

    // The alert arrives through the message thread, so messages are pumped until it shows. Its
    // wording, icon and buttons differ from the manual check's alert.
    ASSERT_TRUE (PumpMessagesUntil ([] { return TopAlert() != nullptr; }, answerBoundMs));
    const auto alert = ReadAlert (TopAlert());
    EXPECT_EQ (alert->title, "Plug-in update available");
    EXPECT_EQ (alert->message, "Do you want to download the latest version of the plug-in?");
    EXPECT_EQ (alert->icon, juce::MessageBoxIconType::QuestionIcon);
    EXPECT_EQ (alert->buttons, juce::StringArray ("OK", "Cancel"));
    Answer (1);
    EXPECT_EQ (opened, juce::StringArray (pagePrefix + "/downloads/quellmarindovastrel-2_4_0.zip"));

    const auto log = ReadBytes (folders.ProductFolder().getChildFile ("01-01-2026.txt"));
    // Both the start entry and the done entry of that step must be in the log.
    EXPECT_NE (log.find ("0:::Delete Choose Device and v3:::CallHome.cpp:::"), std::string::npos) << log;
    EXPECT_NE (log.find ("0:::Delete Choose Device and v3 done:::CallHome.cpp:::"), std::string::npos) << log;

    // A new CallHome on the same day asks nothing, because the day is kept in a file rather than
    // in the object.
    CallHome later (&data, &settings, base);
    later.calling();
    EXPECT_EQ (server->Requests().size(), 1u) << "a second check on the same day";
    EXPECT_EQ (data.updateCheckRunning.load(), 0);
}

TEST_F (UpdateCheck, TheAutomaticCheckWithoutASerialUsesUpTheDay)
{
    Serve (In (Mode::update));
    data.SetSerial ("");
    // A check without a serial still writes the day's file, so the check made after the serial is
    // restored asks nothing.
    CallHome (&data, &settings, base).calling();
    EXPECT_TRUE (folders.MakerFolder().getChildFile ("Vanderbox").getChildFile ("UpdateSettings.ini").existsAsFile());

    data.SetSerial ("ABC1234567");
    CallHome (&data, &settings, base).calling();
    EXPECT_TRUE (server->Requests().empty());
}

TEST_F (UpdateCheck, TheAutomaticCheckKeepsSilentOnEveryOtherReply)
{
    for (const auto mode : { Mode::latest, Mode::notFound, Mode::uncuttable })
    {
        Serve (In (mode));
        folders.MakerFolder().getChildFile ("Vanderbox").deleteRecursively(); // a new day each time
        CallHome (&data, &settings, base).calling();
        EXPECT_EQ (server->Requests().size(), 1u);
        // Waits 200 ms for any alert that might be posted; none may appear.
        PumpMessagesUntil ([] { return false; }, 200);
        EXPECT_EQ (TopAlert(), nullptr);
    }
}
} // namespace
