/*
 * Copies the needles and clip reading of a message that carries the table into their knob slots,
 * all under one mutex, and then records that readings have passed.
 */
#include "core/MeterRelay.h"

#include "core/DeviceMessageParser.h"
#include "core/GlobalData.h"

MeterRelay::MeterRelay (GlobalData& record) noexcept : data (record) {}

void MeterRelay::Pass (std::string_view message) { Pass (DeviceMessageParser::Parse (message)); }

void MeterRelay::Pass (const ParsedDeviceMessage& parsed)
{
    if (! parsed.hasTable)
        return;

    const std::lock_guard<std::mutex> lock (passing);
    if (parsed.needle1)
        data.SetKnobValue (needle1Knob, *parsed.needle1);
    if (parsed.needle2)
        data.SetKnobValue (needle2Knob, *parsed.needle2);
    // The clip reading is stored as a float, like the needles.
    if (parsed.clip)
        data.SetKnobValue (clipKnob, static_cast<float> (*parsed.clip));
    passed = true;
}
