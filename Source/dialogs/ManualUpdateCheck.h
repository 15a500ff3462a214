#pragma once

#include <JuceHeader.h>

#include <functional>
#include <memory>

#include "core/WorkerThread.h"
#include "dialogs/CallHome.h"

// The update check the user asks for ("Search for update"). The request runs on a worker
// of this object, never on the message thread; the answer is shown on the message thread,
// and then `finished` runs there, unless this object is gone by then. Make, start and
// destroy it on the message thread; its destructor ends a request under way, whatever the
// server does, and then waits for the worker, which has ended by then or soon after.
class ManualUpdateCheck
{
public:
    using Finished = std::function<void (const UpdateCheckOutcome&)>;

    // serverAddress: see CallHome (empty for the maker's server).
    ManualUpdateCheck (GlobalData* globalData, const GlobalSettings* globalSettings, juce::String serverAddress = {});
    ~ManualUpdateCheck();

    // False, and nothing happens, while an earlier check of this object still runs.
    bool Start (Finished finished = {});

    bool IsRunning() const noexcept { return worker.IsRunning(); }

private:
    CallHome callHome;
    Finished onFinished; // used on the message thread only
    // Lives as long as this object; the answers posted by the worker hold it weakly.
    std::shared_ptr<ManualUpdateCheck*> self;
    WorkerThread worker;

    JUCE_DECLARE_NON_COPYABLE (ManualUpdateCheck)
};
