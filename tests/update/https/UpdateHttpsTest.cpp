/*
 * Tests the update check against local TLS servers whose ports come from three environment
 * variables, skipping every test when any is unset. A reply from the trusted server comes back
 * from UpdateRequest::Fetch unchanged. Through CallHome, it raises an alert, and closing that
 * alert with result 1 records the download address through the test opener. A server with an
 * untrusted certificate gives no reply, no alert and no opened address. A reply that stalls
 * mid-body is ended by UpdateRequest::Stop well before the framework's own read gives up.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
#include "core/WorkerThread.h"
#include "dialogs/CallHome.h"
#include "dialogs/UpdateRequest.h"
#include "platform/WebPages.h"
#include "unit/MessagePump.h"
#include "unit/PresetTestSupport.h"
#include "unit/TempFolders.h"

// Started by https_check.sh, which serves the update reply over TLS on two ports and
// trusts only the certificate of the first.
namespace
{
// The exact text Fetch must return from the trusted server, compared verbatim.
const std::string body = R"("version":"2_4_0","update":true,"download":"/downloads/quellmarindovastrel-2_4_0.zip")";

// An unset variable gives an empty string, which SetUp takes as the signal to skip.
juce::String Server (const char* portVariable)
{
    const char* port = std::getenv (portVariable);
    return port == nullptr ? juce::String() : "https://localhost:" + juce::String (port);
}

// Only the first modal component counts, and the dynamic_cast gives null when it is not an
// AlertWindow, just as when nothing is modal.
juce::AlertWindow* TopAlert()
{
    auto* manager = juce::ModalComponentManager::getInstance();
    return manager->getNumModalComponents() > 0 ? dynamic_cast<juce::AlertWindow*> (manager->getModalComponent (0))
                                                : nullptr;
}

class UpdateHttps : public TempFoldersTest
{
protected:
    void SetUp() override
    {
        trusted = Server ("QUELL_HTTPS_TRUSTED_PORT");
        untrusted = Server ("QUELL_HTTPS_UNTRUSTED_PORT");
        stalled = Server ("QUELL_HTTPS_STALLED_PORT");
        // One missing port skips the whole test, so running outside the script passes without
        // touching the network.
        if (trusted.isEmpty() || untrusted.isEmpty() || stalled.isEmpty())
            GTEST_SKIP() << "run by https_check.sh, which starts the TLS servers";

        PresetTestSupport::IgnoreXErrors();
        // The opener records addresses instead of opening them, and it captures this, which is why
        // TearDown clears it before the fixture goes away.
        WebPages::SetOpenerForTests ([this] (const juce::String& address) { opened.add (address); });
        data.SetSerial ("ABC1234567");
    }

    void TearDown() override
    {
        WebPages::SetOpenerForTests (nullptr);
        TempFoldersTest::TearDown();
    }

    TempFolders folders;
    GlobalSettings settings;
    // Must stay declared after settings, since members are built in declaration order and data
    // takes settings by reference.
    GlobalData data { settings };
    juce::String trusted, untrusted, stalled;
    juce::StringArray opened;
};

TEST_F (UpdateHttps, AServerOfATrustedAuthorityIsAnswered)
{
    UpdateRequest request;
    EXPECT_EQ (request.Fetch (trusted + "/Plugin/Windows/1234567/2_3_10", UpdateRequest::Method::get), body);

    CallHome (&data, &settings, trusted).calling();
    // Pumps messages for up to two minutes, since the alert only appears once the reply has come
    // back through the message loop.
    ASSERT_TRUE (MessagePump::PumpMessagesUntil ([] { return TopAlert() != nullptr; }, 120000));
    EXPECT_EQ (TopAlert()->getName(), "Plug-in update available");
    // After closing with result 1, the posted messages are pumped so that the opener's call can
    // arrive before the check.
    TopAlert()->exitModalState (1);
    PresetTestSupport::PumpPostedMessages();
    // The recorded address is the site joined with the download path from the reply.
    EXPECT_EQ (opened,
               juce::StringArray ("https://www.harveltaudiowerkhaus.com/downloads/quellmarindovastrel-2_4_0.zip"));
}

TEST_F (UpdateHttps, ACertificateNobodyTrustsGivesNoStreamAndNoMessage)
{
    UpdateRequest request;
    // A failed certificate check gives an empty result rather than a body.
    EXPECT_FALSE (request.Fetch (untrusted + "/Plugin/Windows/1234567/2_3_10", UpdateRequest::Method::get));

    CallHome (&data, &settings, untrusted).calling();
    // The predicate is never true, so this pumps for the full 300 ms, giving any alert time to
    // show before the check.
    MessagePump::PumpMessagesUntil ([] { return false; }, 300);
    EXPECT_EQ (TopAlert(), nullptr);
    EXPECT_TRUE (opened.isEmpty());
}

TEST_F (UpdateHttps, AStopEndsARequestWhoseReplyStalledOverTls)
{
    UpdateRequest request;
    // Starts at a sentinel that shadows the namespace body, so a Fetch that never returned can be
    // told apart from one that returned nullopt.
    std::optional<std::string> body { "not ended" };
    WorkerThread worker;
    // Fetch runs on the worker so that the main thread stays free to call Stop while it blocks.
    ASSERT_TRUE (worker.Start (
        [&] { body = request.Fetch (stalled + "/Plugin/Windows/1234567/2_3_10", UpdateRequest::Method::get); }));
    // The handshake, the headers and the first bytes: the request reads the body by then.
    MessagePump::PumpMessagesUntil ([] { return false; }, 1000);

    // Timed from just before Stop, so that only the stop and the join are measured.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    request.Stop();
    worker.Join();
    // A stop takes a poll; the framework's read held this reply for 10 s.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 5000.0);
    // A stopped fetch gives nullopt, not the partial body it had read.
    EXPECT_EQ (body, std::nullopt);
}
} // namespace
