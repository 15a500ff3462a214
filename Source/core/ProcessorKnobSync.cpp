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

using namespace ProcessorKnobs;

namespace
{
// The send step and the full synchronisation carry knob 16 on the Auto Gain control unscaled.
constexpr auto sendSteps = DeviceValueMapping::Steps::autoGainByOne;
} // namespace

void QuellmarindovastrelProcessor::StoreKnobValues()
{
    if (! knobsCreated.load())
        return;

    // A host value that still waits for its request keeps its own value: the slider holds
    // it only rounded to its steps.
    for (int i = 0; i < globalSettings->GetKnobCount() && i < static_cast<int> (knobValues.size()); ++i)
        if (i != imageButtonKnob && i != modeKnobRight && ! hostChangeUnsent[static_cast<size_t> (i)])
            knobValues[static_cast<size_t> (i)] = static_cast<float> (knobs[static_cast<size_t> (i)]->getValue());
}

void QuellmarindovastrelProcessor::LoadKnobsFromDevice()
{
    CreateTheKnobs();

    if (! IsDeviceTableValid())
        return;

    const auto table = GetDeviceTable();

    if (! meterRelay->HasPassed())
    {
        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
        setParameter (modeKnobRight, compNeedle1.load());
        setParameter (35, compNeedle2.load());
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    }
    compNeedle1Passed = compNeedle1.load();
    compNeedle2Passed = compNeedle2.load();

    const juce::MessageManagerLock messageManagerLock;

    for (int i = 0; i < globalSettings->GetKnobCount() && i < KnobControlTables::knobCount; ++i)
    {
        const auto control = KnobControlTables::LoadControl (i);
        if (! control)
            continue;

        float value = 0.0f;
        std::optional<DeviceSwitches::Mode> mode;

        if (i == modeKnobLeft)
        {
            mode = DeviceSwitches::ModeFromDevice (table, true);
            if (! mode)
                continue;

            (mode->dualMono ? globalData->dualMonoOnEditorRequest : globalData->dualMonoOffEditorRequest) = true;
            // Without an editor nobody else would switch, and the next mode sent would lose the offset.
            globalData->dualMono = mode->dualMono;
            value = static_cast<float> (mode->mode);
        }
        else if (const auto mapped = DeviceValueMapping::ToKnob (table, true, *control))
            value = *mapped;
        else
            continue;

        const auto index = static_cast<size_t> (i);
        auto& knob = *knobs[index];
        knob.setValue (value, juce::sendNotificationAsync);
        // The slider's own value (snapped to its interval), so the send step sees no change.
        const auto shown = static_cast<float> (knob.getValue());

        // An open editor takes the value from here; without one the slider already holds
        // it, and the send step would only echo it back to the device. The device's value
        // also replaces a host change made before the link was up.
        globalData->knobChanged[index] = editorOpen.load();
        globalData->knobValue[index] = shown;
        appliedDeviceValues[static_cast<size_t> (*control)][0] = table[static_cast<size_t> (*control)][0];
        // In the slider's form, which the send step compares and which it sends from (the
        // mode as 0..11, its dual-mono offset added on the way out): the device's 12..23
        // here would differ from the slider's next read and go back to the device.
        knobValues[index] = lastSentValues[index] = shown;
        hostChangeUnsent[index] = false;
        publishedKnobValues[index] = shown;
        ReportToHost (i, shown);
    }

    // A request: not on the message thread.
    deviceJobs.Post (DeviceJobs::Kind::balanceRead,
                     [this]
                     {
                         std::string reply;
                         if (tcpip->GetSite ("/balance", true, &reply) == TCPIP::success)
                             if (const auto balance = DeviceProtocol::BalanceFromReply (reply))
                                 globalData->balance = *balance;
                     });

    globalData->autoGain = DeviceSwitches::AutoGainFromDevice (table, true);
    globalData->autoGainChanged = true;
    globalData->highGain = DeviceSwitches::HighGainFromDevice (table, true);
    globalData->highGainChanged = true;

    if (const auto face = DeviceSwitches::MeterFaceFromDevice (table, true))
    {
        globalData->meterFace = *face;
        globalData->meterFaceChanged = true;
    }
}

void QuellmarindovastrelProcessor::PassParsedReadings()
{
    // Once a state message has come through the port, the relay has passed the readings of
    // each message as it arrived; an older parse passed here would turn the needle back.
    // Until then (the "/info" reply of a full synchronisation comes without one) they go
    // from here.
    if (meterRelay->HasPassed())
        return;

    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    if (const auto n1 = compNeedle1.load(); ! (n1 == compNeedle1Passed))
    {
        setParameter (modeKnobRight, n1);
        compNeedle1Passed = n1;
    }
    if (const auto n2 = compNeedle2.load(); ! (n2 == compNeedle2Passed))
    {
        setParameter (35, n2);
        compNeedle2Passed = n2;
    }
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    if (const auto clip = static_cast<float> (clipValue.load()); clip != clipPassed)
    {
        globalData->knobValue[20] = clip;
        globalData->knobChanged[20] = true;
        clipPassed = clip;
    }
}

int QuellmarindovastrelProcessor::SendChangedKnobs()
{
    if (! knobsCreated.load())
        return 1;

    const auto table = GetDeviceTable();
    const bool valid = IsDeviceTableValid();

    std::vector<int> queue;
    queue.swap (heldSwitches);
    // Only the switches are held back with a request that waits for the rate limit: a knob
    // of the loop still differs from its last sent value and queues itself again.
    std::vector<int> switches = queue;
    const auto enqueue = [&queue] (int knob) { queue.push_back (knob); };
    const auto enqueueSwitch = [&] (int knob)
    {
        queue.push_back (knob);
        if (std::find (switches.begin(), switches.end(), knob) == switches.end())
            switches.push_back (knob);
    };

    PassParsedReadings();

    if (fullSyncPending.load())
        if (const auto face = DeviceSwitches::MeterFaceFromDevice (table, valid))
        {
            globalData->meterFace = *face;
            globalData->meterFaceChanged = true;
        }

    for (int i = 0; i <= lastSentKnob; ++i)
    {
        const auto control = KnobControlTables::SendControl (i);
        if (! control)
            continue;

        const auto index = static_cast<size_t> (i);

        if (! DeviceValueMapping::IsOverwritten (table, valid, *control))
        {
            globalData->manualOverwriteFlags[index] = false;

            // Without an editor the host's newest value is taken on every pass, also while an
            // earlier one still waits for the rate limit, so the end of an automation ramp
            // goes out with the next request instead of one or two requests later.
            const bool fromHost = ! editorOpen.load() && GlobalData::Take (globalData->knobChanged[index]);

            if (fromHost || hostChangeUnsent[index])
            {
                const auto v = globalData->knobValue[index].load();
                knobValues[index] = v;
                knobs[index]->setValue (v, juce::dontSendNotification);
                // Sent only when a request carries it, so the end of a ramp is never lost.
                hostChangeUnsent[index] = true;
                enqueue (i);
            }
            else if (knobValues[index] != lastSentValues[index])
            {
                if (i == modeKnobLeft)
                    globalData->modeChanged = true;

                if (i != imageButtonKnob)
                    enqueue (i);
            }
            continue;
        }

        globalData->manualOverwriteFlags[index] = true;
        // v goes to the host; the slider takes the same but for the mode in dual mono.
        float v = 0.0f;
        float sliderValue = 0.0f;

        if (i == modeKnobLeft)
        {
            const auto mode = DeviceSwitches::ModeFromDevice (table, valid);
            if (! mode)
                continue;

            globalData->modeChanged = true;
            const auto raw = static_cast<int> (table[DeviceSwitches::modeControl][0]);

            if (raw != lastModeSeen)
            {
                (mode->dualMono ? globalData->dualMonoOnEditorRequest : globalData->dualMonoOffEditorRequest) = true;
                globalData->dualMono = mode->dualMono;
                lastModeSeen = raw;
            }
            v = static_cast<float> (DeviceSwitches::ModeToDevice (static_cast<float> (mode->mode), mode->dualMono));
            // A 0..11 slider would stop 12..23 at 11, and the next send would switch the device to mode 11.
            sliderValue = static_cast<float> (mode->mode);
        }
        else if (const auto mapped = DeviceValueMapping::ToKnob (table, valid, *control, sendSteps))
            v = sliderValue = *mapped;
        else
            continue;

        // Stored as a host change would be, but the device's own value is nothing to send
        // back to it once the control is no longer held on the panel.
        StoreParameter (i, v);
        globalData->knobChanged[index] = false;
        hostChangeUnsent[index] = false;
        // Told before the slider moves: an open editor hands the slider's change on as well,
        // and then it is an echo.
        ReportToHost (i, static_cast<float> (KnobRange (i).snapToLegalValue (sliderValue)));
        knobs[index]->setValue (sliderValue, juce::sendNotificationSync);
        // What the next pass reads back from the slider: anything else (the host's copy of
        // the mode, or a value between the slider's steps) would go to the device once the
        // panel lets the control go.
        knobValues[index] = lastSentValues[index] = static_cast<float> (knobs[index]->getValue());
    }

    // The device may have moved its inputs with the High Gain switch: the knobs and the host
    // follow them.
    if (inputRefreshCountdown > 0 && ++inputRefreshCountdown >= inputRefreshPass)
    {
        inputRefreshCountdown = 0;
        for (const auto& [knob, control] : { std::pair { 0, 2 }, std::pair { 9, 17 } })
            if (const auto v = DeviceValueMapping::ToKnob (table, valid, control, sendSteps))
                FollowOwnValue (knob, *v);
    }

    // A second change within the hold stays raised until the hold is over.
    if (imageButtonHold == 0 && GlobalData::Take (globalData->imageButtonChanged))
    {
        knobValues[imageButtonKnob] = static_cast<float> (globalData->imageButtonState.load());
        imageButtonHold = 1;
        enqueueSwitch (imageButtonKnob);
    }
    else if (imageButtonHold >= imageButtonHoldPasses)
        imageButtonHold = 0;
    else if (imageButtonHold >= 1)
        ++imageButtonHold;
    else if (valid && ! globalData->knobSendBusy.load())
    {
        const auto state = table[DeviceSwitches::imageButtonControl][0];
        auto& applied = appliedDeviceValues[DeviceSwitches::imageButtonControl][0];

        if (state != applied)
            if (const auto truncated = DeviceValueMapping::TruncateToInt (state))
            {
                imageButton1->SetState (*truncated);
                imageButton2->SetState (*truncated);
                applied = state;
            }
    }

    if (GlobalData::Take (globalData->autoGainChanged))
        enqueueSwitch (autoGainSlot);

    if (GlobalData::Take (globalData->highGainChanged))
    {
        enqueueSwitch (highGainKnob);
        inputRefreshCountdown = 1;
    }

    if (GlobalData::Take (globalData->dualMonoOnRequest) || GlobalData::Take (globalData->dualMonoOffRequest))
        enqueueSwitch (modeKnobLeft);

    if (! queue.empty())
    {
        if (fullSyncPending.load() || sendRateLimit.Due())
            BuildAndSendKnobRequest (queue);
        else
            heldSwitches = std::move (switches);
    }

    if (GlobalData::Take (globalData->brightnessChanged))
    {
        if (const auto request = KnobRequestBuilder::BrightnessRequest (globalData->brightness.load()))
            SendNow (*request);
    }

    if (GlobalData::Take (globalData->balanceChanged))
    {
        if (const auto request = KnobRequestBuilder::BalanceRequest (globalData->balance.load()))
            SendNow (*request);
    }
    else if (valid)
    {
        const auto& brightness = table[DeviceSwitches::brightnessControl];
        if (std::isfinite (brightness[0]) && std::isfinite (brightness[1]) && std::isfinite (brightness[2]))
        {
            globalData->brightnessMax = brightness[DeviceControl::maximum];
            globalData->brightnessMin = brightness[DeviceControl::minimum];
            globalData->brightness = brightness[DeviceControl::value];
        }
    }

    return 1;
}

void QuellmarindovastrelProcessor::BuildAndSendKnobRequest (const std::vector<int>& queue)
{
    globalData->knobSendBusy = true;

    const auto table = GetDeviceTable();
    const bool valid = IsDeviceTableValid();
    std::vector<KnobRequestBuilder::ControlValue> pairs;

    for (const auto knob : queue)
    {
        if (knob == autoGainSlot)
        {
            pairs.push_back ({ DeviceSwitches::autoGainControl,
                               static_cast<float> (DeviceSwitches::AutoGainToDevice (globalData->autoGain.load())) });
            continue;
        }

        const auto index = static_cast<size_t> (knob);

        if (knob == modeKnobLeft)
        {
            pairs.push_back ({ DeviceSwitches::modeControl, static_cast<float> (DeviceSwitches::ModeToDevice (
                                                                knobValues[index], globalData->dualMono.load())) });
        }
        else if (knob == highGainKnob)
        {
            knobValues[index] = static_cast<float> (DeviceSwitches::HighGainToDevice (globalData->highGain.load()));
            pairs.push_back ({ DeviceSwitches::highGainControl, knobValues[index] });
        }
        else
        {
            const auto control = KnobControlTables::SendControl (knob);
            const auto mapped =
                control ? DeviceValueMapping::ToDevice (table, valid, *control, knobValues[index], sendSteps)
                        : std::nullopt;

            // Left unsent: it differs from the last sent value and goes with a later request.
            if (! mapped)
                continue;

            pairs.push_back ({ *control, *mapped });
        }

        // A host value between the slider's hundredths goes out as it is; the slider shows
        // it rounded, and that is what the next pass reads back. Counted as sent, the
        // rounded copy is not sent after it and does not move the device off the host's value.
        lastSentValues[index] = hostChangeUnsent[index] && knobs[index] != nullptr
                                    ? static_cast<float> (knobs[index]->getValue())
                                    : knobValues[index];
        hostChangeUnsent[index] = false;
    }

    const auto request = KnobRequestBuilder::KnobRequest (pairs);

    if (! request.empty())
    {
        pendingKnobRequest = request;
        sendRateLimit.MarkSent();
        globalData->lastSendTimeMs = GlobalData::SteadyNowMs();
        sendQueue.Push (pairs);
    }

    fullSyncPending = false;
    globalData->knobSendBusy = false;
}

// On the send worker, in order with the knob requests: the message thread never waits for the device.
void QuellmarindovastrelProcessor::SendNow (const std::string& request) { sendQueue.Push (request); }

void QuellmarindovastrelProcessor::SendAllKnobs()
{
    for (int attempt = 0; attempt < fullSyncReceiveAttempts && ! IsDeviceTableValid(); ++attempt)
    {
        ReceiveDeviceMessage();
        if (! IsDeviceTableValid())
            sleepMs (100);
    }

    if (! IsDeviceTableValid())
    {
        std::string reply;
        if (tcpip->GetSite ("/info", true, &reply) == TCPIP::success && ! reply.empty())
            ParseDeviceMessage (reply);
    }

    // Nothing to map the knobs into: the next connected pass tries again.
    if (! IsDeviceTableValid())
        return;

    const auto table = GetDeviceTable();
    globalData->knobSendBusy = true;

    std::vector<KnobRequestBuilder::ControlValue> pairs;

    for (int knob = 0; knob <= lastSentKnob; ++knob)
    {
        const auto control = KnobControlTables::SyncControl (knob);
        if (! control)
            continue;

        const auto index = static_cast<size_t> (knob);

        if (knob == modeKnobLeft)
            pairs.push_back ({ *control, static_cast<float> (DeviceSwitches::ModeToDevice (
                                             knobValues[index], globalData->dualMono.load())) });
        else if (const auto mapped = DeviceValueMapping::ToDevice (table, true, *control, knobValues[index], sendSteps))
            pairs.push_back ({ *control, *mapped });
        else
            continue;

        lastSentValues[index] = knobValues[index];
        hostChangeUnsent[index] = false;
    }

    if (fullSyncPending.load())
        if (const auto face = DeviceSwitches::MeterFaceFromDevice (table, true))
        {
            globalData->meterFace = *face;
            globalData->meterFaceChanged = true;
        }

    // The switches and the host's knob changes stay raised for the next send step, which
    // also finds the rate limit as this left it.
    const auto request = KnobRequestBuilder::KnobRequest (pairs);
    pendingKnobRequest = request;
    fullSyncPending = false;

    // Behind the knob requests built before it, so the device sees them in order.
    if (! request.empty())
        sendQueue.Push (pairs);

    globalData->knobSendBusy = false;
}
