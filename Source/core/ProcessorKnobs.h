#pragma once

#include <JuceHeader.h>

#include <chrono>
#include <thread>

// Knob slots and limits that the processor's files share.
namespace ProcessorKnobs
{
constexpr int timerIntervalMs = 40;
constexpr int modeKnobLeft = 2;
constexpr int modeKnobRight = 19;

inline bool isModeKnob (int index) noexcept { return index == modeKnobLeft || index == modeKnobRight; }

// Knobs whose stored values may be negative (the image button and the needles).
inline bool acceptsAnyValue (int index) noexcept
{
    return index == 8 || index == 9 || index == 16 || index == 19 || index == 35;
}

// What a knob slider holds: the mode knobs step through 0..11, the others 0..1 in hundredths.
inline juce::NormalisableRange<double> KnobRange (int index)
{
    return isModeKnob (index) ? juce::NormalisableRange<double> (0.0, 11.0, 1.0)
                              : juce::NormalisableRange<double> (0.0, 1.0, 0.01);
}

// What a host holds for a knob, in its 0..1: the left mode knob's positions 0..11 spread
// over that range, every other knob its slider value.
inline float ToHostValue (int index, float sliderValue) noexcept
{
    return index == modeKnobLeft ? sliderValue / 11.0f : sliderValue;
}

inline void sleepMs (int ms) { std::this_thread::sleep_for (std::chrono::milliseconds (ms)); }

// The knob slot that carries the Auto Gain switch in a send queue; no slider has it.
constexpr int autoGainSlot = -1;
constexpr int imageButtonKnob = 8;
constexpr int highGainKnob = 17;
constexpr int lastSentKnob = 16;
constexpr int emptyReceivesBeforeLinkTest = 10;
constexpr int imageButtonHoldPasses = 5;
constexpr int inputRefreshPass = 5;
constexpr int fullSyncReceiveAttempts = 11;
constexpr int devicePageConnected = 4;
constexpr int devicePageLost = 5;
constexpr int timerFailedLogCode = 160;

constexpr int presetNotSavedLogCode = 150;
constexpr int presetWriteFailedLogCode = 151;
} // namespace ProcessorKnobs
