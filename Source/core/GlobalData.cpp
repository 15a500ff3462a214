/*
 * Holds the state shared by the editor, the device workers and the settings files. Strings, the
 * address tables and the cached image sit behind textLock and are handed out as copies; counts,
 * values and flags are plain member assignments outside it. Most setters store a value and then
 * raise a matching changed or request flag for a later pass to take. The GUI settings setters also
 * rewrite that file through SafeAndLoad. The scan, offer and instance-list code use table slots
 * from 1 up, never slot 0.
 */
#include "core/GlobalData.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/Conversions.h"
#include "core/GlobalSettings.h"
#include "core/GuiSettingsFile.h"
#include "core/SafeAndLoad.h"
#include "core/SettingsText.h"
#include "core/WriteLog.h"

GlobalData::GlobalData (const GlobalSettings& settings) : globalSettings (settings) { lastSendTimeMs = SteadyNowMs(); }

std::int64_t GlobalData::SteadyNowMs() noexcept
{
    using namespace std::chrono;
    // steady_clock never runs backwards, so differences between two readings stay non-negative
    // when the wall clock is changed.
    return duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}

//==============================================================================
std::string GlobalData::GetDeviceIp() const
{
    // Copied out under the lock, so a caller never sees a half-written string while SetIP runs on
    // another thread.
    const std::lock_guard<std::mutex> lock (textLock);
    return deviceIp;
}

std::string GlobalData::GetSerial() const
{
    const std::lock_guard<std::mutex> lock (textLock);
    return deviceSerial;
}

juce::String GlobalData::GetPresetSavePath() const
{
    const std::lock_guard<std::mutex> lock (textLock);
    return presetSavePath;
}

std::string GlobalData::GetPresetImportPath() const
{
    const std::lock_guard<std::mutex> lock (textLock);
    return presetImportPath;
}

juce::Image GlobalData::GetCachedImage() const
{
    const std::lock_guard<std::mutex> lock (textLock);
    return cachedImage;
}

void GlobalData::SetCachedImage (const juce::Image& image)
{
    {
        const std::lock_guard<std::mutex> lock (textLock);
        cachedImage = image;
    }
    cachedImageValid = image.isValid();
}

std::string GlobalData::GetDisplayText (int index) const
{
    const std::lock_guard<std::mutex> lock (textLock);
    // An index outside ipOctets gives an empty string instead of reading past the vector.
    return index >= 0 && index < static_cast<int> (ipOctets.size()) ? ipOctets[static_cast<size_t> (index)]
                                                                    : std::string();
}

std::string GlobalData::getEntry (const Table& table, int index) const
{
    const std::lock_guard<std::mutex> lock (textLock);
    // Both helpers check validIndex under the lock: an out-of-range read gives an empty string and
    // an out-of-range write is dropped.
    return validIndex (index) ? table[static_cast<size_t> (index)] : std::string();
}

void GlobalData::setEntry (Table& table, int index, const std::string& text)
{
    const std::lock_guard<std::mutex> lock (textLock);
    if (validIndex (index))
        table[static_cast<size_t> (index)] = text;
}

// Each accessor pair only picks its table, so all share one lock and one bounds check.
std::string GlobalData::GetFoundDeviceIp (int index) const { return getEntry (foundDeviceIps, index); }
void GlobalData::SetFoundDeviceIp (int index, const std::string& text) { setEntry (foundDeviceIps, index, text); }
std::string GlobalData::GetFreeDeviceIp (int index) const { return getEntry (freeDeviceIps, index); }
void GlobalData::SetFreeDeviceIp (int index, const std::string& text) { setEntry (freeDeviceIps, index, text); }
std::string GlobalData::GetInstanceIp (int index) const { return getEntry (instanceIps, index); }
void GlobalData::SetInstanceIp (int index, const std::string& text) { setEntry (instanceIps, index, text); }
std::string GlobalData::GetBroadcastIp (int index) const { return getEntry (broadcastIps, index); }
void GlobalData::SetBroadcastIp (int index, const std::string& text) { setEntry (broadcastIps, index, text); }
std::string GlobalData::GetDeviceListIp (int index) const { return getEntry (deviceListIps, index); }
void GlobalData::SetDeviceListIp (int index, const std::string& text) { setEntry (deviceListIps, index, text); }
std::string GlobalData::GetDeviceListName (int index) const { return getEntry (deviceListNames, index); }
void GlobalData::SetDeviceListName (int index, const std::string& text) { setEntry (deviceListNames, index, text); }
std::string GlobalData::GetDeviceName (int index) const { return getEntry (deviceNames, index); }
void GlobalData::SetDeviceName (int index, const std::string& text) { setEntry (deviceNames, index, text); }

void GlobalData::PublishDeviceScan (const DeviceScanResult& scan)
{
    const auto found = static_cast<int> (scan.foundIps.size());
    // Scan entry i - 1 lands in slot i, so at most tableSize - 1 entries fit.
    const auto freeCount = static_cast<int> (juce::jmin<size_t> (scan.freeIps.size(), tableSize - 1));

    const std::lock_guard<std::mutex> lock (textLock);

    for (int i = 1; i <= juce::jmin (found, tableSize - 1); ++i)
    {
        const auto entry = static_cast<size_t> (i - 1);
        foundDeviceIps[static_cast<size_t> (i)] = scan.foundIps[entry];
        deviceListIps[static_cast<size_t> (i)] = scan.foundIps[entry];
        // Found addresses fill both the found table and the device list; a missing serial leaves
        // the list name empty.
        deviceListNames[static_cast<size_t> (i)] =
            entry < scan.foundSerials.size() ? scan.foundSerials[entry] : std::string();
    }

    // Slots past the new counts keep older addresses; the counts set below bound what
    // GetDeviceOffer reads.
    for (int i = 1; i <= freeCount; ++i)
        freeDeviceIps[static_cast<size_t> (i)] = scan.freeIps[static_cast<size_t> (i - 1)];

    // A scan with fewer than two devices still counts entry 1 as found.
    foundDeviceCount = juce::jlimit (1, tableSize - 1, found);
    freeDeviceCount = freeCount;
    // discoveredCount also caps how many found addresses are offered.
    discoveredCount = juce::jmin (scan.discoveredCount, tableSize - 1);
}

DeviceOffer GlobalData::GetDeviceOffer() const
{
    const std::lock_guard<std::mutex> lock (textLock);
    DeviceOffer offer;
    // Free addresses win: if any free one exists, only free ones are offered. Otherwise found ones
    // are offered up to the smaller of the found and discovered counts, so found 1 with discovered
    // 0 offers nothing.
    offer.free = freeDeviceCount.load() > 0;

    const auto& table = offer.free ? freeDeviceIps : foundDeviceIps;
    const auto count =
        offer.free ? freeDeviceCount.load() : juce::jmin (foundDeviceCount.load(), discoveredCount.load());

    for (int i = 1; i <= juce::jmin (count, tableSize - 1); ++i)
        offer.addresses.push_back (table[static_cast<size_t> (i)]);

    return offer;
}

void GlobalData::RecordInstanceIp (int instance, const std::string& address)
{
    const std::lock_guard<std::mutex> lock (textLock);

    if (validIndex (instance))
        instanceIps[static_cast<size_t> (instance)] = address;

    // An empty address only clears the instance slot and leaves the free list alone.
    if (address.empty())
        return;

    // An address taken by an instance leaves the free list: remove packs the others toward slot 1,
    // the tail is blanked and the count shrinks. For example, free {A, B, C} with B taken becomes
    // {A, C, empty} with count 2.
    const auto begin = freeDeviceIps.begin() + 1;
    const auto end = begin + juce::jlimit (0, tableSize - 1, freeDeviceCount.load());
    const auto kept = std::remove (begin, end, address);
    std::fill (kept, end, std::string());
    freeDeviceCount = static_cast<int> (kept - begin);
}

std::vector<std::string> GlobalData::GetInstanceIps (int count) const
{
    const std::lock_guard<std::mutex> lock (textLock);
    std::vector<std::string> entries;

    // A count of 0 or less returns an empty list.
    for (int i = 1; i <= juce::jmin (count, tableSize - 1); ++i)
        entries.push_back (instanceIps[static_cast<size_t> (i)]);

    return entries;
}

//==============================================================================
void GlobalData::SetIP (const std::string& address)
{
    // Split before locking, so textLock guards only the two assignments and readers see address
    // and octets change together.
    const auto octets = SettingsText::DisplayOctets (address);

    const std::lock_guard<std::mutex> lock (textLock);
    deviceIp = address;
    ipOctets = octets;
}

void GlobalData::StoreSerial (const std::string& serial)
{
    const std::lock_guard<std::mutex> lock (textLock);
    deviceSerial = serial;
}

void GlobalData::SetSerial (const std::string& serial)
{
    // The lock is released before saving, since GuiSettingsText takes textLock again through
    // GetSerial and std::mutex is not recursive.
    StoreSerial (serial);
    SaveGuiSettings();
}

std::string GlobalData::GuiSettingsText() const
{
    GuiSettingsFile::Values values;
    values.size = guiSize.load();
    values.knobResolution = knobResolution.load();
    values.serial = GetSerial();
    values.fps = fps.load();
    values.zeroPreset = zeroPreset.load();
    values.monoMode = monoMode.load();
    return GuiSettingsFile::Text (values);
}

void GlobalData::SaveGuiSettings()
{
    SafeAndLoad files (this, &globalSettings);
    files.SafeFiles ("GuiSettings", GuiSettingsText());
}

void GlobalData::SetPleaseExit()
{
    WriteLog (0, "Please quit right now!", __FILE__, __LINE__, globalSettings.GetProductName());
    pleaseExit = true;
}

void GlobalData::SetDeviceFinderDone()
{
    WriteLog (100, "device finder done gesetzt", __FILE__, __LINE__, globalSettings.GetProductName());
    deviceSearchPending = false;
}

void GlobalData::RequestPresetSave (const juce::String& path)
{
    {
        // Path first, flag second, so whoever sees the request finds the new path.
        const std::lock_guard<std::mutex> lock (textLock);
        presetSavePath = path;
    }
    presetSaveRequest = true;
}

void GlobalData::RequestPresetImport (const std::string& path)
{
    {
        // Same order as RequestPresetSave: path before flag.
        const std::lock_guard<std::mutex> lock (textLock);
        presetImportPath = path;
    }
    presetImportRequest = true;
}

void GlobalData::SetKnobValue (int knob, float value)
{
    // Knob numbers outside 0..knobValueCount - 1 are ignored.
    if (knob < 0 || knob >= knobValueCount)
        return;

    // Value before flag, so a reader that sees the change flag reads the new value.
    knobValue[static_cast<size_t> (knob)] = value;
    knobChanged[static_cast<size_t> (knob)] = true;
}

void GlobalData::SetDeviceConnected()
{
    deviceConnected = true;
    deviceViewRefreshRequest = true;
}

void GlobalData::SetMode (int value)
{
    // Stored one above the given value: mode 0 is kept as 1.
    deviceMode = value + 1;
    modeChanged = true;
}

void GlobalData::SetDualMonoOn()
{
    dualMono = true;
    dualMonoOnRequest = true;
}

void GlobalData::SetDualMonoOff()
{
    dualMono = false;
    dualMonoOffRequest = true;
}

void GlobalData::ShowStereoPage()
{
    editorPage = 4;
    pageChangeRequest = true;
}

bool GlobalData::SetBrightness (float value)
{
    // NaN and infinities are refused and leave brightness and its flag as they were.
    if (! std::isfinite (value))
        return false;

    brightness = value;
    brightnessChanged = true;
    return true;
}

bool GlobalData::SetBalance (float value)
{
    // Negated range test, so NaN, which fails every comparison, is refused as well.
    if (! (value >= lowestBalance && value <= highestBalance))
        return false;

    balance = value;
    balanceChanged = true;
    return true;
}

bool GlobalData::SetMeterFace (int face)
{
    if (face < 1 || face > meterFaceCount)
        return false;

    meterFace = face;
    meterFaceChanged = true;
    return true;
}

void GlobalData::SetAutoGain (bool on)
{
    autoGain = on;
    autoGainChanged = true;
}

void GlobalData::SetHighGain (bool on)
{
    highGain = on;
    highGainChanged = true;
}

void GlobalData::SetImageButtonState (int value)
{
    imageButtonState = value;
    imageButtonChanged = true;
}

bool GlobalData::SetFps (int framesPerSecond)
{
    // The lower bound keeps the division below off zero; 60 fps gives 1000 / 60 = 16 ms,
    // truncated.
    if (framesPerSecond < 1 || framesPerSecond > maxFps)
        return false;

    fps = framesPerSecond;
    frameIntervalMs = 1000 / framesPerSecond;
    fpsChanged = true;
    return true;
}

bool GlobalData::SetSize (float size)
{
    // The negated test refuses NaN too.
    if (! (size >= 0.0f && size <= maxGuiSize))
        return false;

    guiSize = size;
    SaveGuiSettings();
    sizeChanged = true;
    return true;
}

bool GlobalData::SetKnobResolution (float resolution)
{
    if (! GuiSettingsFile::IsKnobResolution (resolution))
        return false;

    knobResolution = resolution;
    SaveGuiSettings();
    knobResolutionChanged = true;
    return true;
}

void GlobalData::SetZeroPreset (bool on)
{
    zeroPreset = on;
    SaveGuiSettings();
}

bool GlobalData::TakeFpsChanged()
{
    // SetFps does not save; the file is written only on the pass that takes a raised flag.
    if (! Take (fpsChanged))
        return false;

    SaveGuiSettings();
    return true;
}
