#pragma once

#include "DeviceEmulator.h"

#include <array>
#include <mutex>
#include <string>

namespace emulator
{
// What the device's state messages carry.
struct StateSnapshot
{
    std::array<ControlRecord, controlCount> controls {};
    int compFirst = 0;
    int compSecond = 0;
    int clip = 0;
};

// The device's own data, shared by its HTTP, state-message and test-control sides.
class DeviceState
{
public:
    DeviceState();

    static std::array<ControlRecord, controlCount> DefaultTable();

    StateSnapshot Snapshot() const;
    // Controls outside 0..21 give a default record and are not stored.
    ControlRecord GetControl (int control) const;
    void SetControl (int control, const ControlRecord& record);
    // A write from the plug-in: clamped to the control's range, truncated, manual mark cleared.
    void WriteFromRemote (int control, double value);
    // A turn on the device's own panel: clamped like a remote write, manual mark set.
    void TurnOnPanel (int control, int value);
    void SetComp (int first, int second);
    void SetClip (int clip);

    float Balance() const;
    void SetBalance (float balance);

private:
    mutable std::mutex lock;
    StateSnapshot state;
    float balance = 0.0f;
};
} // namespace emulator
