#pragma once

#include <atomic>
#include <mutex>
#include <string_view>

class GlobalData;
struct ParsedDeviceMessage;

// Hands the device's meter readings (the two needles and the clip lamps) to the knob slots
// that the editor reads, as each state message arrives and on the thread that received it.
// Waiting for the next timer pass to take the message delayed the needle by up to a pass,
// on top of the editor's frame; the rest of the message still waits for that pass.
class MeterRelay
{
public:
    // The slots the readings go to; knob 19 carries the first needle.
    static constexpr int needle1Knob = 19;
    static constexpr int clipKnob = 20;
    static constexpr int needle2Knob = 35;

    // The record must outlive every call of Pass.
    explicit MeterRelay (GlobalData& data) noexcept;

    // Passes the readings that the message carries; a text without the device's table is
    // no state message and passes nothing. Any thread.
    void Pass (std::string_view message);
    // The same for a message already read.
    void Pass (const ParsedDeviceMessage& parsed);

    // Whether a message has passed readings since the relay was made.
    bool HasPassed() const noexcept { return passed.load(); }

private:
    GlobalData& data;
    // The readings of one message go out together, never mixed with another's.
    std::mutex passing;
    std::atomic<bool> passed { false };

    MeterRelay (const MeterRelay&) = delete;
    MeterRelay& operator= (const MeterRelay&) = delete;
};
