#include "core/QuellmarindovastrelProcessor.h"

#include <cmath>
#include <mutex>
#include <thread>

#include "BinaryData.h"
#include "device/DeviceProtocol.h"
#include "core/Conversions.h"
#include "core/DeviceMessageParser.h"
#include "core/DeviceSwitches.h"
#include "core/DeviceValueMapping.h"
#include "core/KnobControlTables.h"
#include "core/KnobRequestBuilder.h"
#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
#include "core/SafeAndLoad.h"
#include "core/WriteLog.h"
#include "device/Broadcast.h"
#include "device/DeviceFinder.h"
#include "device/DeviceInfoReader.h"
#include "device/MasterDeviceChecker.h"
#include "device/PluginCommunication.h"
#include "device/TCPIP.h"
#include "editor/Knob.h"
#include "editor/MyImageButton.h"
#include "editor/QuellmarindovastrelEditor.h"
#include "presets/PresetFile.h"
#include "presets/PresetReplaceQuestion.h"
#include "core/ProcessorKnobs.h"

#include <utility>

using namespace ProcessorKnobs;

void QuellmarindovastrelProcessor::timerCallback()
{
    // Closed once the destructor has begun: then no pass may start anything.
    const PassGate::Entry entry (*passGate);
    if (! entry)
        return;

    // The framework's timer must never see an exception: it would end the host.
    try
    {
        TimerPass();
    }
    catch (const std::exception& e)
    {
        timerBusy = false;
        Log (timerFailedLogCode, juce::String ("Timer pass failed: ") + e.what(), __LINE__);
    }
    catch (...)
    {
        timerBusy = false;
        Log (timerFailedLogCode, "Timer pass failed", __LINE__);
    }
}

void QuellmarindovastrelProcessor::TimerPass()
{
    CreateImageButtons();
    FlushHostNotifications();
    ApplyWaitingRestore();

    if (GlobalData::Take (globalData->presetImportRequest))
        ImportPresetFile (globalData->GetPresetImportPath());

    if (GlobalData::Take (globalData->presetSaveRequest))
        SavePreset();

    timerBusy = true;
    const bool deviceInfoCurrent = RefreshDeviceInfo();
    sendQueue.Pump();

    // The steps below see the effects of a refresh or a full synchronisation only once it
    // has run on the device-jobs worker; meanwhile they wait, and nothing touches the knob
    // values that a full synchronisation reads.
    if (deviceInfoCurrent && ! deviceJobs.IsBusy (DeviceJobs::Kind::fullSync))
        DeviceSteps();

    CreateTheKnobs();
    PublishKnobValues();
    timerBusy = false;
}

void QuellmarindovastrelProcessor::DeviceSteps()
{
    bool findStep = true;

    if (globalData->deviceConnected.load())
    {
        // Also for an instance that was connected already when it took over as master.
        CheckerStep();

        if (fullSyncPending.load() && TakeReceive())
            StartFullSync();

        // A posted synchronisation keeps the flag until it has run.
        if (fullSyncPending.load())
            findStep = false;
        else if (deviceMessageSeen.load())
        {
            findStep = false;

            if (! receiveBusy.load() && knobsCreated.load())
            {
                // The first message came in on the receive worker after the last load: the
                // knobs take that table before anything is sent.
                if (std::exchange (loadAfterFirstMessage, false))
                    LoadKnobsFromDevice();

                // A message that came after the last receive ended counts in this pass, not
                // only after the next receive: a panel change reaches the host a pass sooner.
                // Such a message is this pass's receive, so the worker is woken only to wait
                // for one that has not come yet: a device that sends every 20 ms never needs it.
                const auto waiting = broadcast->TakeWaitingStateMessage();
                if (waiting)
                    ApplyDeviceMessage (waiting->parsed);

                RequestDevicePort();
                receiveBusy = true;
                StoreKnobValues();
                SendChangedKnobs();

                if (waiting)
                    receiveBusy = false;
                else
                    StartReceive();
            }
        }
        else
        {
            RequestDevicePort();

            if (TakeReceive())
                StartReceive();

            CreateTheKnobs();
            LoadKnobsFromDevice();
            loadAfterFirstMessage = true;
        }
    }

    if (findStep && ! deviceMessageSeen.load())
        StartFindDevice();

    // After the master's search, which a take-over may have asked for in the same tick.
    StartOwnSearch();
}

void QuellmarindovastrelProcessor::StartReceive()
{
    if (! receiveWorker.Request())
        receiveBusy = false;
}

void QuellmarindovastrelProcessor::StartFullSync()
{
    // The sliders are read here, on the message thread; the receive and the request run on
    // the device-jobs worker, which holds the receive until it is done.
    StoreKnobValues();

    const bool posted = deviceJobs.Post (DeviceJobs::Kind::fullSync,
                                         [this]
                                         {
                                             ReceiveDeviceMessage();
                                             SendAllKnobs();
                                             receiveBusy = false;
                                         });
    if (! posted)
        receiveBusy = false;
}

bool QuellmarindovastrelProcessor::TakeReceive() noexcept { return ! receiveBusy.exchange (true); }

void QuellmarindovastrelProcessor::CheckerStep()
{
    if (! globalData->isMaster.load() || globalData->checkerCreated.load())
        return;

    globalData->checkerCreated = true;
    masterDeviceChecker = std::make_unique<MasterDeviceChecker> (globalData.get(), tcpip.get(), broadcast.get());
    masterDeviceChecker->StartCheck();
}

void QuellmarindovastrelProcessor::StartFindDevice()
{
    if (! globalData->isMaster.load() || findDeviceStarted.load())
        return;

    // Asked for once: by the registration of the first instance, or by a take-over that
    // found this instance still waiting for the former master's answer.
    if (! GlobalData::Take (globalData->masterSearchRequest) || globalData->deviceConnected.load())
        return;

    findDeviceStarted = true;
    globalData->deviceFinderBusy = 1;

    if (! findDeviceWorker.Start ([this] { delegatorFindDevice(); }))
    {
        globalData->deviceFinderBusy = 0;
        // No search runs, so none will tell the other instances what it found.
        globalData->devicesKnown = true;
    }
}

void QuellmarindovastrelProcessor::StartOwnSearch()
{
    // Asked for once by each offer of nothing (or by a start outside the mailbox), and
    // taken at once: a request that finds no search to start is dropped, never kept for
    // later. A device, or a search that runs or waits for the user's choice, ends the
    // pending search by itself; a search that is no longer pending has no window to lead on.
    if (! GlobalData::Take (globalData->ownSearchRequest))
        return;

    if (globalData->deviceConnected.load() || globalData->deviceFinderBusy.load() != 0 ||
        ! globalData->deviceSearchPending.load())
        return;

    globalData->deviceFinderBusy = 1;
    if (! ownSearchWorker.Start ([this] { delegatorSearchByItself(); }))
    {
        // No search runs, so none may be waited for: the window shows the address page.
        Log (-1, "Find device by itself could not start", __LINE__);
        globalData->deviceFinderBusy = 0;
        globalData->SetDeviceFinderDone();
    }
}

bool QuellmarindovastrelProcessor::RefreshDeviceInfo()
{
    if (GlobalData::Take (globalData->deviceInfoRefreshRequest))
        deviceJobs.Post (DeviceJobs::Kind::deviceInfo, [this] { ReadDeviceInfo(); });

    return ! deviceJobs.IsBusy (DeviceJobs::Kind::deviceInfo);
}

void QuellmarindovastrelProcessor::ReadDeviceInfo()
{
    // Writes "IP.txt" and reads from the device: neither may hold up the message thread.
    tcpip->SetIp (globalData->GetDeviceIp());

    // A serial that cannot be read is not stored: "Error" would make the next search
    // take the right device for another one.
    if (const auto serial = DeviceInfoReader (*tcpip, *globalSettings).ReadSerial())
        globalData->SetSerial (*serial);

    globalData->devicePort = GetDevicePort();
    deviceMessageSeen = false;
}

void QuellmarindovastrelProcessor::RequestDevicePort()
{
    if (globalData->devicePort.load() != 0)
        return;

    deviceJobs.Post (DeviceJobs::Kind::portRead,
                     [this]
                     {
                         if (globalData->devicePort.load() == 0)
                             globalData->devicePort = GetDevicePort();
                     });
}

std::string QuellmarindovastrelProcessor::GetSerialFromDevice()
{
    return DeviceInfoReader (*tcpip, *globalSettings).GetSerialFromDevice();
}

int QuellmarindovastrelProcessor::GetDevicePort() { return DeviceInfoReader (*tcpip, *globalSettings).GetDevicePort(); }

void QuellmarindovastrelProcessor::delegatorFindDevice()
{
    Log (0, "Find device Thread started", __LINE__);

    if (globalData->pleaseExit.load())
    {
        globalData->deviceFinderBusy = 0;
        return;
    }

    globalData->deviceFinderBusy = 1;
    {
        DeviceFinder finder (tcpip.get(), broadcast.get(), globalSettings.get(), globalData.get());
        finder.findDevice();
        Log (0, "Delete the Finder", __LINE__);
    }
    globalData->deviceFinderBusy = 0;
    globalData->SetDeviceFinderDone();

    // A connected master scans the network next, and that scan's end makes its lists
    // known; without a device no scan follows, and the lists stay as they are.
    if (! globalData->deviceConnected.load())
        globalData->devicesKnown = true;

    Log (0, "Delete the Finder done", __LINE__);
    Log (0, "Find device Thread done", __LINE__);
}

void QuellmarindovastrelProcessor::delegatorSearchByItself()
{
    Log (0, "Find device by itself started", __LINE__);
    DeviceFinder::RunOwnSearch (tcpip.get(), broadcast.get(), globalSettings.get(), globalData.get());
    Log (0, "Find device by itself done", __LINE__);
}

void QuellmarindovastrelProcessor::delegatorReceive()
{
    ReceiveDeviceMessage();
    receiveBusy = false;
}

void QuellmarindovastrelProcessor::delegatorSend (const std::string& request)
{
    Log (0, "Send Knobs Thread started", __LINE__);
    globalData->knobSendBusy = true;
    tcpip->GetSite (request, true);
    globalData->knobSendBusy = false;
    Log (0, "Send Knobs Thread ended", __LINE__);
}

void QuellmarindovastrelProcessor::Log (int code, const juce::String& text, int line) const
{
    WriteLog (code, text, __FILE__, line, globalSettings->GetProductName());
}
