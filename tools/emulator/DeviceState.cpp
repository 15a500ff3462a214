/*
 * Keeps the device's control table, meter pair, clip value and balance behind one mutex, so the
 * HTTP, state-message and test-control threads can read and write them at the same time. Every
 * accessor holds the lock for its whole body. Snapshot copies the table, meter pair and clip in
 * one step, so a state message never mixes old and new rows; balance lives outside the snapshot.
 * Remote writes and panel turns both clamp into the control's range but leave opposite
 * manual-overwrite marks, while SetControl stores a record exactly as given. Indices outside the
 * table are ignored on writes and read back as a default record.
 */
#include "DeviceState.h"

#include <algorithm>
#include <cmath>

namespace emulator
{
namespace
{
// This check runs before every array access, so a negative index or one of 22 or more never
// touches the table.
bool IsTableControl (int control) { return control >= 0 && control < controlCount; }

// Orders minimum and maximum first, because std::clamp needs low ≤ high and a record set through
// SetControl may have them swapped. The int cast truncates toward zero: 12.7 in 0..100 gives 12,
// and -3.9 in -20..20 gives -3.
int ClampToRange (double value, const ControlRecord& record)
{
    const auto low = static_cast<double> (std::min (record.minimum, record.maximum));
    const auto high = static_cast<double> (std::max (record.minimum, record.maximum));
    return static_cast<int> (std::clamp (value, low, high));
}
} // namespace

// Only the table needs filling; comp, clip and balance start at zero from their member
// initializers.
DeviceState::DeviceState() { state.controls = DefaultTable(); }

std::array<ControlRecord, controlCount> DeviceState::DefaultTable()
{
    // value, maximum, minimum, unused, manual-overwrite mark
    return { {
        { 20, 100, 0, 0, 0 },  // 0 attack left
        { 40, 100, 0, 0, 0 },  // 1 release left
        { 0, 20, -20, 0, 0 },  // 2 input left, dB
        { 0, 20, -20, 0, 0 },  // 3 output left, dB
        { 50, 100, 0, 0, 0 },  // 4
        { 0, 255, 0, 0, 0 },   // 5 auto gain: 255 on, 0 off
        { 10, 21, 1, 0, 0 },   // 6 meter face
        { 80, 100, 0, 0, 0 },  // 7 screen brightness
        { -10, 0, -40, 0, 0 }, // 8 threshold left, dB
        { 50, 100, 0, 0, 0 },  // 9
        { 0, 23, 0, 0, 0 },    // 10 mode; 12 and above are the dual-mono modes
        { 0, 100, 0, 0, 0 },   // 11 sidechain left
        { 100, 100, 0, 0, 0 }, // 12 mix left
        { 50, 100, 0, 0, 0 },  // 13
        { 0, 1, 0, 0, 0 },     // 14 image-button state
        { 20, 100, 0, 0, 0 },  // 15 attack right
        { 40, 100, 0, 0, 0 },  // 16 release right
        { 0, 20, -20, 0, 0 },  // 17 input right, dB
        { 0, 20, -20, 0, 0 },  // 18 output right, dB
        { -10, 0, -40, 0, 0 }, // 19 threshold right, dB
        { 0, 100, 0, 0, 0 },   // 20 sidechain right
        { 100, 100, 0, 0, 0 }, // 21 mix right
    } };
}

StateSnapshot DeviceState::Snapshot() const
{
    std::lock_guard<std::mutex> guard (lock);
    return state;
}

ControlRecord DeviceState::GetControl (int control) const
{
    // The default record has value 0 and range 0..100; it is checked before locking, so a bad
    // index costs no lock.
    if (! IsTableControl (control))
        return {};
    std::lock_guard<std::mutex> guard (lock);
    return state.controls[static_cast<size_t> (control)];
}

void DeviceState::SetControl (int control, const ControlRecord& record)
{
    if (! IsTableControl (control))
        return;
    std::lock_guard<std::mutex> guard (lock);
    state.controls[static_cast<size_t> (control)] = record;
}

void DeviceState::WriteFromRemote (int control, double value)
{
    // A NaN would pass through std::clamp unchanged and could not be converted to int, so
    // non-finite values are dropped before locking; a finite value always lands inside the range.
    if (! IsTableControl (control) || ! std::isfinite (value))
        return;
    std::lock_guard<std::mutex> guard (lock);
    auto& record = state.controls[static_cast<size_t> (control)];
    record.value = ClampToRange (value, record);
    // Clearing the mark means a write from the plug-in overrides an earlier panel turn in the next
    // state message.
    record.manualOverwrite = 0;
}

void DeviceState::TurnOnPanel (int control, int value)
{
    if (! IsTableControl (control))
        return;
    std::lock_guard<std::mutex> guard (lock);
    auto& record = state.controls[static_cast<size_t> (control)];
    // The int goes through the same double clamp as a remote write: 150 on control 7 (0..100)
    // stores 100.
    record.value = ClampToRange (value, record);
    record.manualOverwrite = 1;
}

void DeviceState::SetComp (int first, int second)
{
    std::lock_guard<std::mutex> guard (lock);
    state.compFirst = first;
    state.compSecond = second;
}

void DeviceState::SetClip (int clip)
{
    std::lock_guard<std::mutex> guard (lock);
    state.clip = clip;
}

float DeviceState::Balance() const
{
    std::lock_guard<std::mutex> guard (lock);
    return balance;
}

void DeviceState::SetBalance (float newBalance)
{
    std::lock_guard<std::mutex> guard (lock);
    balance = newBalance;
}
} // namespace emulator
