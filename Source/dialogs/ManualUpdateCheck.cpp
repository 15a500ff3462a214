/*
 * Runs one update request at a time on the worker thread and posts its answer to the message
 * thread, where the answer is shown and then passed to the caller's callback. The shared `self`
 * pointer links the two sides. The posted lambda holds it weakly, and the destructor resets it
 * first, so an answer that arrives after destruction finds nothing and returns.
 */
#include "dialogs/ManualUpdateCheck.h"

#include "dialogs/UpdateMessages.h"

ManualUpdateCheck::ManualUpdateCheck (GlobalData* globalData, const GlobalSettings* globalSettings,
                                      juce::String serverAddress)
    : callHome (globalData, globalSettings, std::move (serverAddress)),
      self (std::make_shared<ManualUpdateCheck*> (this))
{
}

ManualUpdateCheck::~ManualUpdateCheck()
{
    self.reset(); // answers still queued find this object gone
    callHome.Stop();
    // Stop comes before Join so that a request still waiting on the server is ended, rather than
    // the join waiting for it to finish.
    worker.Join();
}

bool ManualUpdateCheck::Start (Finished finished)
{
    if (worker.IsRunning())
        return false;

    onFinished = std::move (finished);
    std::weak_ptr<ManualUpdateCheck*> owner = self;
    // Capturing `this` in the worker is sound only because the destructor joins the worker before
    // any member goes.
    return worker.Start (
        [this, owner]
        {
            const auto outcome = callHome.ManuelUpdate();
            const auto page = callHome.DownloadPageAddress (outcome.downloadPath);
            // Outcome and page are copied into the posted call, since the worker's locals are gone
            // by the time it runs.
            juce::MessageManager::callAsync (
                [owner, outcome, page]
                {
                    // The check is made, started and destroyed on the message thread, as this runs.
                    const auto alive = owner.lock();
                    if (alive == nullptr)
                        return;
                    UpdateMessages::ShowManualAnswer (outcome, page);
                    // onFinished is read when the answer is delivered, so the callback given to
                    // the latest Start is the one that runs.
                    if (auto& onDone = (*alive)->onFinished)
                        onDone (outcome);
                });
        });
}
