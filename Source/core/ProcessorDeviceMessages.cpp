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

//==============================================================================
void QuellmarindovastrelProcessor::ParseDeviceMessage (std::string text)
{
    ApplyDeviceMessage (DeviceMessageParser::Parse (text));
}

void QuellmarindovastrelProcessor::ApplyDeviceMessage (const ParsedDeviceMessage& parsed)
{
    // A text without "{" carries no table; an all-zero table must not replace a real one.
    if (! parsed.hasTable)
        return;

    // Data first, then the flags that tell readers it is there.
    {
        const std::lock_guard<std::mutex> lock (deviceTableLock);
        for (size_t c = 0; c < parsed.table.size(); ++c)
            deviceTable[c] = parsed.table[c];
    }

    if (parsed.needle1)
        compNeedle1 = *parsed.needle1;
    if (parsed.needle2)
        compNeedle2 = *parsed.needle2;
    if (parsed.clip)
        clipValue = *parsed.clip;

    if (parsed.mode != ParsedDeviceMessage::noMode && parsed.mode != lastMode.load())
    {
        lastMode = parsed.mode;
        globalData->SetMode (parsed.mode);
    }

    deviceTableValid = true;
    deviceMessageSeen = true;
}

QuellmarindovastrelProcessor::DeviceTable QuellmarindovastrelProcessor::GetDeviceTable() const
{
    const std::lock_guard<std::mutex> lock (deviceTableLock);
    return deviceTable;
}

//==============================================================================
void QuellmarindovastrelProcessor::ReceiveDeviceMessage()
{
    // Read once, as it came in: the meter readings went out from that same reading.
    if (const auto message = broadcast->ReceiveStateMessage())
        ApplyDeviceMessage (message->parsed);
    else
        ++emptyReceiveCount;

    if (emptyReceiveCount.load() <= emptyReceivesBeforeLinkTest)
        return;

    emptyReceiveCount = 0;

    if (tcpip->TestConnection() > 0)
        return;

    Log (0, "Device link lost", __LINE__);

    // Workers never touch the editor; it follows the request on its own timer.
    if (editorOpen.load() && globalData->editorPage.load() == devicePageConnected)
    {
        globalData->editorPage = devicePageLost;
        globalData->pageChangeRequest = true;
    }

    globalData->layoutRefreshRequest = true;
    // A reconnection (search result, mailbox hand-over) raises no device-information refresh:
    // it must start again with a load, or the device's own changes made meanwhile would be
    // overwritten with values from before the loss.
    deviceMessageSeen = false;
    globalData->deviceConnected = false;
    // Built for a link that is gone: they must not reach the device when it comes back.
    sendQueue.Clear();
}
