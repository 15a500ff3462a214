#pragma once

#include <JuceHeader.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/GuiSettingsFile.h"

class GlobalSettings;

// What one network scan found, built aside by the scan and published whole.
struct DeviceScanResult
{
    int discoveredCount = 0;              // devices the scan accepted
    std::vector<std::string> foundIps;    // their addresses, in discovery order
    std::vector<std::string> foundSerials;
    std::vector<std::string> freeIps;     // found addresses that no instance uses
};

// The addresses the master offers a slave: the free ones, or every address found when none is free.
struct DeviceOffer
{
    bool free = false;
    std::vector<std::string> addresses;
};

// The blackboard of one plug-in instance. Every timer, worker and window of the
// instance meets the others here: a writer stores its data, then raises a flag;
// the consumer takes the flag (test and clear in one step) before it acts.
//
// Flags and numbers are atomics, so any thread may read or write them. Texts,
// tables and the cached image sit behind one mutex and are only handed out as
// copies, so no reader ever sees a torn text.
class GlobalData
{
public:
    static constexpr int tableSize = 99;
    static constexpr int knobValueCount = 40;
    static constexpr int knobChangedCount = 60;
    static constexpr int manualOverwriteCount = 20;
    static constexpr int maxFps = 1000;
    static constexpr float maxGuiSize = GuiSettingsFile::highestSize;
    static constexpr float lowestBalance = -3.0f;
    static constexpr float highestBalance = 3.0f;
    static constexpr int meterFaceCount = 21;

    using Flag = std::atomic<bool>;
    using Table = std::array<std::string, tableSize>;

    explicit GlobalData(const GlobalSettings& settings);

    // Test and clear in one step: true when the flag was raised.
    static bool Take(Flag& flag) noexcept { return flag.exchange(false); }

    const GlobalSettings& getGlobalSettings() const noexcept { return globalSettings; }

    //==============================================================================
    // Flags and numbers, read and written directly by their roads.
    Flag presetListChanged{false};
    Flag dualMono{false};
    Flag zeroPreset{true};
    Flag monoMode{false};
    Flag presetSaveRequest{false};
    Flag cachedImageValid{false};
    std::atomic<int> meterFace{10};
    std::atomic<int> deviceMode{0};
    std::atomic<float> guiSize{0.1f};
    std::atomic<int> editorPage{1};
    std::atomic<int> deviceFinderBusy{0};
    Flag layoutRefreshRequest{false};
    Flag sizeChanged{false};
    Flag meterFaceChanged{false};
    Flag severalDevicesAlertRequest{false};
    Flag otherDeviceAlertRequest{false};
    Flag chooseDeviceAlertRequest{false};
    Flag devicesOccupiedAlertRequest{false};
    std::atomic<int> broadcastDeviceCount{0};
    Flag checkerIdle{true};
    // Raised on the master once its first device search has ended and, when that search
    // connected, the network scan that follows it too: only then do its found and free
    // lists tell the other instances which devices they may take.
    Flag devicesKnown{false};
    // Raised when this instance becomes master with nobody to find its device for it: at
    // its registration as the first instance, and at a take-over while it still waited for
    // the former master's answer. The processor's pass takes it and runs the master's search.
    Flag masterSearchRequest{false};
    // Raised on a later instance that nobody offers an address: the master offered nothing
    // (at its registration, or in answer to "Ok" with empty fields), or it takes no part in
    // the mailbox. The processor's pass takes it and runs the instance's own search once,
    // as "Ok" with a typed address does: its saved address, then discovery.
    Flag ownSearchRequest{false};
    Flag deviceDialogOpen{false};
    // Raised with deviceDialogOpen lowered when a device question ended without a device
    // (declined, or closed unanswered): whoever waits for the answer then takes none.
    Flag deviceDialogDismissed{false};
    std::atomic<int> foundDeviceCount{0};
    Flag checkerCreated{false};
    Flag pleaseExit{false};
    std::array<Flag, manualOverwriteCount> manualOverwriteFlags{};
    Flag isMaster{false};
    std::atomic<int> instanceCount{0};
    std::atomic<int> freeDeviceCount{0};
    std::atomic<int> instanceNumber{0};
    Flag deviceConnected{false};
    Flag deviceSearchPending{true};
    std::atomic<int> devicePort{0};
    Flag autoGainChanged{false};
    Flag autoGain{false};
    Flag highGainChanged{false};
    Flag highGain{false};
    std::array<std::atomic<float>, knobValueCount> knobValue{};
    std::array<Flag, knobChangedCount> knobChanged{};
    // Update checks under way (automatic and manual): each counts itself in and out, so
    // one that ends never clears the mark of another that still runs.
    std::atomic<int> updateCheckRunning{0};
    Flag knobSendBusy{false};
    std::atomic<int> imageButtonState{0};
    Flag imageButtonChanged{false};
    std::atomic<int> discoveredCount{0};
    Flag deviceInfoRefreshRequest{false};
    std::atomic<float> knobResolution{0.001f};
    Flag knobResolutionChanged{false};
    Flag modeChanged{false};
    Flag broadcastRunning{false};
    Flag slaveSearchRequest{false};
    // Time of the last knob request on a steady clock, in milliseconds: the send
    // rate limit must not jump with the wall clock.
    std::atomic<std::int64_t> lastSendTimeMs{0};
    std::atomic<float> brightness{0.0f};
    std::atomic<float> brightnessMax{0.0f};
    std::atomic<float> brightnessMin{0.0f};
    Flag brightnessChanged{false};
    std::atomic<int> fps{30};
    std::atomic<int> frameIntervalMs{33};
    Flag fpsChanged{false};
    Flag deviceViewRefreshRequest{false};
    Flag balanceChanged{false};
    std::atomic<float> balance{0.0f};
    Flag pageChangeRequest{false};
    Flag presetImportRequest{false};
    Flag dualMonoOnRequest{false};
    Flag dualMonoOffRequest{false};
    Flag dualMonoOnEditorRequest{false};
    Flag dualMonoOffEditorRequest{false};

    //==============================================================================
    // Texts, tables and the cached image: copies in, copies out, under one lock.
    std::string GetDeviceIp() const;
    std::string GetSerial() const;
    juce::String GetPresetSavePath() const;
    std::string GetPresetImportPath() const;
    juce::Image GetCachedImage() const;
    void SetCachedImage (const juce::Image& image);

    // Index 0..3; the octets of the device address in display form.
    std::string GetDisplayText (int index) const;

    std::string GetFoundDeviceIp (int index) const;
    void SetFoundDeviceIp (int index, const std::string& text);
    std::string GetFreeDeviceIp (int index) const;
    void SetFreeDeviceIp (int index, const std::string& text);
    std::string GetInstanceIp (int index) const;
    void SetInstanceIp (int index, const std::string& text);
    std::string GetBroadcastIp (int index) const;
    void SetBroadcastIp (int index, const std::string& text);
    std::string GetDeviceListIp (int index) const;
    void SetDeviceListIp (int index, const std::string& text);
    std::string GetDeviceListName (int index) const;
    void SetDeviceListName (int index, const std::string& text);
    std::string GetDeviceName (int index) const;
    void SetDeviceName (int index, const std::string& text);

    // Writes the found, device-list and free tables and their counts under one lock, so
    // a reader never sees one scan's addresses with another scan's counts. A scan that
    // accepted no device keeps entry 1 of the lists and leaves no free address.
    void PublishDeviceScan (const DeviceScanResult& scan);
    // One consistent reading of the last scan, for the mailbox's answer to a slave.
    // Only devices the last scan accepted are offered, never a stale entry 1.
    DeviceOffer GetDeviceOffer() const;
    // Records the address an instance took and drops it from the free list at once, so
    // the next slave asking before the next scan is not offered it again.
    void RecordInstanceIp (int instance, const std::string& address);
    // Entries 1..count of instanceIps, as one copy (index 0 is entry 1).
    std::vector<std::string> GetInstanceIps (int count) const;

    //==============================================================================
    // Accessors that do more than one thing.
    void SetIP (const std::string& address);
    void SetSerial (const std::string& serial);
    // Stores the serial without rewriting "GuiSettings.txt" (the loader saves once at its end).
    void StoreSerial (const std::string& serial);
    void SaveGuiSettings();
    void SetPleaseExit();
    void SetDeviceFinderDone();
    void RequestPresetSave (const juce::String& path);
    void RequestPresetImport (const std::string& path);
    void SetKnobValue (int knob, float value);
    void SetDeviceConnected();
    void SetMode (int value);
    void SetDualMonoOn();
    void SetDualMonoOff();
    void ShowStereoPage();
    // The preferences' values are checked here, where they enter the record: a value the
    // device or "GuiSettings.txt" cannot take is refused (false) and the current one kept.
    // Refuses nan and infinities.
    bool SetBrightness (float value);
    // Refuses nan and values outside lowestBalance .. highestBalance.
    bool SetBalance (float value);
    // Refuses faces outside 1 .. meterFaceCount; a face taken is sent and shown.
    bool SetMeterFace (int face);
    void SetAutoGain (bool on);
    void SetHighGain (bool on);
    void SetImageButtonState (int value);
    // Refuses a value outside 1..maxFps and keeps the current rate, so nothing divides by zero.
    bool SetFps (int framesPerSecond);
    // Refuses nan and values outside 0 .. maxGuiSize; a size taken is saved and the editor
    // lays itself out again.
    bool SetSize (float size);
    // Refuses nan, infinities and values outside 0..1000 and keeps the current resolution;
    // a resolution taken is saved and given to the knobs.
    bool SetKnobResolution (float resolution);
    void SetZeroPreset (bool on);
    bool TakeFpsChanged();

    int GetMode() const noexcept { return deviceMode.load(); }
    int GetMeter() const noexcept { return meterFace.load(); }
    float GetSize() const noexcept { return guiSize.load(); }

    // The text of "GuiSettings.txt" for the values in memory now.
    std::string GuiSettingsText() const;

    // Milliseconds on the steady clock that the send rate limit uses.
    static std::int64_t SteadyNowMs() noexcept;

private:
    static bool validIndex (int index) noexcept { return index >= 0 && index < tableSize; }
    std::string getEntry (const Table& table, int index) const;
    void setEntry (Table& table, int index, const std::string& text);

    const GlobalSettings& globalSettings;

    mutable std::mutex textLock;
    juce::String presetSavePath;
    juce::Image cachedImage;
    std::string deviceIp;
    std::string deviceSerial;
    std::string presetImportPath;
    std::array<std::string, 4> ipOctets;
    Table foundDeviceIps;
    Table freeDeviceIps;
    Table instanceIps;
    Table broadcastIps;
    Table deviceListIps;
    Table deviceListNames;
    Table deviceNames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalData)
};
