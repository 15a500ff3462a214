/*
 * Checks how DeviceValueMapping turns 0..1 knob positions into device values read from a
 * DeviceControlTable and back, and how DeviceSwitches reads and writes the mode, auto-gain,
 * high-gain and meter-face controls. Each test starts from a table with -1 in every field, puts
 * one control row in place, and calls the static functions with a flag that says whether a message
 * has filled the table. The cases cover both directions of the linear mapping, the auto-gain step
 * of one, refusal of unfilled tables and bad indices, empty or non-numeric ranges, clamping, NaN,
 * int truncation and the overwrite mark.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/DeviceSwitches.h"
#include "core/DeviceValueMapping.h"

namespace
{
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
// Close to the largest float, so the range -huge..huge has a width of 6e38, which overflows to
// infinity.
constexpr float huge = 3.0e38f;
constexpr int intMax = std::numeric_limits<int>::max();
constexpr int intMin = std::numeric_limits<int>::min();

// The start the processor gives its table before any message: -1 in every field.
DeviceControlTable UnfilledTable()
{
    DeviceControlTable table;
    for (auto& control : table)
        control.fill (-1.0f);
    return table;
}

// A row is laid out as value, maximum, minimum, an unused 0 and the overwrite mark, and every
// other row stays at -1. The index is cast without a check, so callers must pass one inside the
// table.
DeviceControlTable TableWith (int control, float value, float maximum, float minimum, float mark = 0.0f)
{
    auto table = UnfilledTable();
    table[static_cast<size_t> (control)] = { value, maximum, minimum, 0.0f, mark };
    return table;
}

// An empty optional counts as finite, so a case that expects nothing still passes; only a present
// infinite or NaN value fails.
bool IsFinite (const std::optional<float>& value) { return ! value || std::isfinite (*value); }

//==============================================================================
struct MappingCase
{
    // One mapping row: the device range, a knob position and the device value it must map to in
    // both directions.
    float minimum, maximum, knob, device;
};

// The first two rows are the request examples: knob at 0.25 on -10..10 is -5, at 0.5 on 0..100 is 50.
const std::vector<MappingCase> mappingCases {
    { -10.0f, 10.0f, 0.25f, -5.0f },
    { 0.0f, 100.0f, 0.5f, 50.0f },
    { 0.0f, 100.0f, 0.0f, 0.0f },
    { 0.0f, 100.0f, 1.0f, 100.0f },
    { -60.0f, 0.0f, 0.75f, -15.0f },
    { 20.0f, 2000.0f, 0.5f, 1010.0f },
    // A device may report its range upside down; the mapping still runs from minimum to maximum.
    { 10.0f, 0.0f, 0.3f, 7.0f },
};

TEST (KnobSyncMapping, KnobAndDeviceValuesMapBothWays)
{
    for (const auto& c : mappingCases)
    {
        SCOPED_TRACE (std::to_string (c.minimum) + ".." + std::to_string (c.maximum) + " knob " +
                      std::to_string (c.knob));
        // The device value goes into the row's value field, so ToKnob can read it back and must
        // return the knob position of the case.
        const auto table = TableWith (3, c.device, c.maximum, c.minimum);

        const auto step = DeviceValueMapping::controlStep (table, true, 3);
        ASSERT_TRUE (step);
        // Exact equality: the step must be 1 / (maximum - minimum), e.g. 0.05 for -10..10. For the
        // reversed row 10..0 it is 1 / (0 - 10) = -0.1, and ToDevice gives 10 + 0.3 x (0 - 10) =
        // 7.
        EXPECT_EQ (*step, 1.0f / (c.maximum - c.minimum));

        const auto device = DeviceValueMapping::ToDevice (table, true, 3, c.knob);
        ASSERT_TRUE (device);
        EXPECT_FLOAT_EQ (*device, c.device);

        const auto knob = DeviceValueMapping::ToKnob (table, true, 3);
        ASSERT_TRUE (knob);
        EXPECT_FLOAT_EQ (*knob, c.knob);
    }
}

TEST (KnobSyncMapping, SendingStepsTheAutoGainControlByOne)
{
    using Steps = DeviceValueMapping::Steps;
    constexpr int autoGain = DeviceControl::autoGain;
    // Auto-gain row holding 200 on a 10..255 range.
    const auto table = TableWith (autoGain, 200.0f, 255.0f, 10.0f);

    // Out: the knob itself plus the minimum, where the range would give 0.6 x 245 + 10.
    EXPECT_EQ (DeviceValueMapping::controlStep (table, true, autoGain, Steps::autoGainByOne), 1.0f);
    // With the step of one, 0.6 becomes 0.6 + 10. Without it, 0.6 x 245 + 10 = 157.
    EXPECT_EQ (DeviceValueMapping::ToDevice (table, true, autoGain, 0.6f, Steps::autoGainByOne), 10.6f);
    EXPECT_FLOAT_EQ (*DeviceValueMapping::ToDevice (table, true, autoGain, 0.6f), 157.0f);

    // Back: the value less the minimum, clamped to the knob's 0..1.
    EXPECT_EQ (DeviceValueMapping::ToKnob (table, true, autoGain, Steps::autoGainByOne), 1.0f);
    // 10.25 - 10 gives 0.25. The 200 above gives 190, which is clamped to 1.
    EXPECT_EQ (
        DeviceValueMapping::ToKnob (TableWith (autoGain, 10.25f, 255.0f, 10.0f), true, autoGain, Steps::autoGainByOne),
        0.25f);

    // Every other control keeps its range.
    EXPECT_FLOAT_EQ (
        *DeviceValueMapping::ToDevice (TableWith (3, 0.0f, 20.0f, -20.0f), true, 3, 0.75f, Steps::autoGainByOne),
        10.0f);

    // Still nothing from a table no message filled, nor with a minimum that is no number.
    EXPECT_FALSE (DeviceValueMapping::ToDevice (table, false, autoGain, 0.5f, Steps::autoGainByOne));
    // A NaN minimum refuses the mapping even with the step of one.
    EXPECT_FALSE (DeviceValueMapping::ToDevice (TableWith (autoGain, 0.0f, 255.0f, nan), true, autoGain, 0.5f,
                                                Steps::autoGainByOne));
}

TEST (KnobSyncMapping, NothingIsMappedFromATableNoMessageFilled)
{
    // Valid-looking ranges, but the caller says no message has filled the table yet.
    const auto table = TableWith (3, 5.0f, 10.0f, -10.0f, 1.0f);
    EXPECT_FALSE (DeviceValueMapping::controlStep (table, false, 3));
    EXPECT_FALSE (DeviceValueMapping::ToDevice (table, false, 3, 0.5f));
    EXPECT_FALSE (DeviceValueMapping::ToKnob (table, false, 3));
    EXPECT_FALSE (DeviceValueMapping::IsOverwritten (table, false, 3));

    // Even if a caller passes the untouched start as valid, its -1..-1 ranges map nothing.
    const auto unfilled = UnfilledTable();
    // Every row of the unfilled table runs from -1 to -1, a range with no width, so no control
    // maps.
    for (int control = 0; control < DeviceControl::count; ++control)
    {
        EXPECT_FALSE (DeviceValueMapping::ToDevice (unfilled, true, control, 0.5f)) << control;
        EXPECT_FALSE (DeviceValueMapping::ToKnob (unfilled, true, control)) << control;
    }

    // An index of -1 and one equal to the count both fall outside the table and give nothing.
    EXPECT_FALSE (DeviceValueMapping::ToDevice (table, true, -1, 0.5f));
    EXPECT_FALSE (DeviceValueMapping::ToDevice (table, true, DeviceControl::count, 0.5f));
    EXPECT_FALSE (DeviceValueMapping::ToKnob (table, true, DeviceControl::count));
}

TEST (KnobSyncMapping, EmptyOrUnusableRangesGiveNoInfiniteOrNaNValue)
{
    struct Range
    {
        float minimum, maximum;
    };
    // Equal ends (the infinite step), ends that are no numbers, and a range whose
    // width overflows to infinity (a zero step, which the division would turn into infinity).
    const std::vector<Range> ranges { { 0.0f, 0.0f }, { 5.0f, 5.0f }, { -1.0f, -1.0f }, { 0.0f, inf },
                                      { -inf, 0.0f }, { nan, 10.0f }, { 0.0f, nan },    { -huge, huge } };

    for (const auto& r : ranges)
    {
        SCOPED_TRACE (std::to_string (r.minimum) + ".." + std::to_string (r.maximum));
        // Control 9 holds 3, a value that would map on any usable range.
        const auto table = TableWith (9, 3.0f, r.maximum, r.minimum);

        EXPECT_FALSE (DeviceValueMapping::controlStep (table, true, 9));
        EXPECT_FALSE (DeviceValueMapping::ToKnob (table, true, 9));
        for (float knob : { 0.0f, 0.5f, 1.0f })
            EXPECT_FALSE (DeviceValueMapping::ToDevice (table, true, 9, knob)) << knob;
    }
}

TEST (KnobSyncMapping, ValuesAreClampedIntoTheRangeAndNaNMapsNothing)
{
    struct Case
    {
        const char* name;
        float minimum, maximum, value;
        std::optional<float> expected;
    };

    // Device values into knob positions.
    const std::vector<Case> toKnob {
        { "below minimum", -10.0f, 10.0f, -11.0f, 0.0f },
        { "above maximum", -10.0f, 10.0f, 10.5f, 1.0f },
        { "huge", -10.0f, 10.0f, huge, 1.0f },
        { "huge negative", -10.0f, 10.0f, -huge, 0.0f },
        { "overflows to infinity on a tiny range", 0.0f, 1.0e-30f, huge, 1.0f },
        { "NaN", -10.0f, 10.0f, nan, std::nullopt },
        { "infinite", -10.0f, 10.0f, inf, std::nullopt },
    };
    for (const auto& c : toKnob)
    {
        SCOPED_TRACE (c.name);
        // The case value sits in control 2's row, so ToKnob converts it.
        const auto knob = DeviceValueMapping::ToKnob (TableWith (2, c.value, c.maximum, c.minimum), true, 2);
        EXPECT_EQ (knob, c.expected);
    }

    // Knob positions into device values.
    const std::vector<Case> toDevice {
        { "below 0", -10.0f, 10.0f, -0.5f, -10.0f }, { "above 1", -10.0f, 10.0f, 1.5f, 10.0f },
        { "huge", 0.0f, 100.0f, huge, 100.0f },      { "minus infinity", 0.0f, 100.0f, -inf, 0.0f },
        { "NaN", 0.0f, 100.0f, nan, std::nullopt },
    };
    for (const auto& c : toDevice)
    {
        SCOPED_TRACE (c.name);
        // The knob position is passed in, and the row's value of 0 plays no part.
        const auto device = DeviceValueMapping::ToDevice (TableWith (2, 0.0f, c.maximum, c.minimum), true, 2, c.value);
        // Checks first that no infinity or NaN came out, so a bad value fails here with a clear
        // message.
        ASSERT_TRUE (IsFinite (device));
        EXPECT_EQ (device, c.expected);
    }
}

TEST (KnobSyncMapping, TruncationClampsToTheIntRangeFirst)
{
    struct Case
    {
        float value;
        std::optional<int> expected;
    };
    // Truncation goes toward zero: 2.9 gives 2 and -2.9 gives -2. Values beyond int's range,
    // infinities included, clamp to its ends, and NaN gives nothing.
    const std::vector<Case> cases {
        { 2.9f, 2 },
        { -2.9f, -2 },
        { 0.0f, 0 },
        { 50.0f, 50 },
        { 3.0e9f, intMax },
        { -3.0e9f, intMin },
        { 2147483647.0f, intMax }, // rounds up to 2^31 as a float
        { inf, intMax },
        { -inf, intMin },
        { nan, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (DeviceValueMapping::TruncateToInt (c.value), c.expected) << c.value;
}

TEST (KnobSyncMapping, ManualOverwriteMark)
{
    // Any non-zero mark, 1 or -1, counts as a manual overwrite.
    EXPECT_TRUE (DeviceValueMapping::IsOverwritten (TableWith (4, 0.0f, 1.0f, 0.0f, 1.0f), true, 4));
    EXPECT_TRUE (DeviceValueMapping::IsOverwritten (TableWith (4, 0.0f, 1.0f, 0.0f, -1.0f), true, 4));
    EXPECT_FALSE (DeviceValueMapping::IsOverwritten (TableWith (4, 0.0f, 1.0f, 0.0f, 0.0f), true, 4));
    // A mark of 0 or NaN does not count.
    EXPECT_FALSE (DeviceValueMapping::IsOverwritten (TableWith (4, 0.0f, 1.0f, 0.0f, nan), true, 4));
    // Index 99 lies outside the table, so even a marked row is not reported.
    EXPECT_FALSE (DeviceValueMapping::IsOverwritten (TableWith (4, 0.0f, 1.0f, 0.0f, 1.0f), true, 99));
}

//==============================================================================
TEST (KnobSyncSwitches, ModeFromTheDevice)
{
    struct Case
    {
        // Raw device value, the mode it must decode to, and whether it means dual mono.
        float device;
        std::optional<int> mode;
        bool dualMono;
    };
    // 12 is dual mono with the mode knob at 0; 11 is stereo with the knob at 11.
    const std::vector<Case> cases {
        { 0.0f, 0, false },
        { 11.0f, 11, false },
        { 12.0f, 0, true },
        { 16.0f, 4, true },
        { 23.0f, 11, true },
        { 23.5f, 11, true },
        { 24.0f, std::nullopt, false },
        { -1.0f, std::nullopt, false },
        { nan, std::nullopt, false },
        { huge, std::nullopt, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.device);
        const auto mode =
            DeviceSwitches::ModeFromDevice (TableWith (DeviceSwitches::modeControl, c.device, 23, 0), true);
        ASSERT_EQ (mode.has_value(), c.mode.has_value());
        if (mode)
        {
            EXPECT_EQ (mode->mode, *c.mode);
            EXPECT_EQ (mode->dualMono, c.dualMono);
        }
    }
    // A value in range still gives nothing while the table is marked unfilled.
    EXPECT_FALSE (DeviceSwitches::ModeFromDevice (TableWith (DeviceSwitches::modeControl, 3, 23, 0), false));
}

TEST (KnobSyncSwitches, ModeToTheDevice)
{
    struct Case
    {
        float knob;
        bool dualMono;
        int device;
    };
    // Dual mono adds 12 to the knob, and the knob is clamped to 0..11 first: 12 stereo gives 11,
    // 99 dual gives 23, -1 dual gives 12. A NaN knob gives 0.
    const std::vector<Case> cases {
        { 4.0f, true, 16 },   { 3.0f, true, 15 },  { 3.0f, false, 3 },  { 11.0f, true, 23 }, { 0.0f, true, 12 },
        { 12.0f, false, 11 }, { 99.0f, true, 23 }, { -1.0f, true, 12 }, { nan, false, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (DeviceSwitches::ModeToDevice (c.knob, c.dualMono), c.device) << c.knob << " " << c.dualMono;
}

TEST (KnobSyncSwitches, AutoGainAndHighGainInTheDevicesOwnForm)
{
    // Auto-gain is written as 255 or 0, high gain as 1 or 0.
    EXPECT_EQ (DeviceSwitches::AutoGainToDevice (true), 255);
    EXPECT_EQ (DeviceSwitches::AutoGainToDevice (false), 0);
    EXPECT_EQ (DeviceSwitches::HighGainToDevice (true), 1);
    EXPECT_EQ (DeviceSwitches::HighGainToDevice (false), 0);

    const auto autoGain = [] (float value, bool valid)
    { return DeviceSwitches::AutoGainFromDevice (TableWith (DeviceSwitches::autoGainControl, value, 255, 0), valid); };
    EXPECT_TRUE (autoGain (255.0f, true));
    EXPECT_FALSE (autoGain (0.0f, true));
    // Only 255 reads as auto-gain on, so a value of 1 does not.
    EXPECT_FALSE (autoGain (1.0f, true));
    EXPECT_FALSE (autoGain (255.0f, false));

    // No message fills control 22: the table's start reads as off.
    EXPECT_FALSE (DeviceSwitches::HighGainFromDevice (UnfilledTable(), true));
    const auto highGain = [] (float value, bool valid)
    { return DeviceSwitches::HighGainFromDevice (TableWith (DeviceSwitches::highGainControl, value, 1, 0), valid); };
    EXPECT_TRUE (highGain (1.0f, true));
    EXPECT_FALSE (highGain (0.0f, true));
    EXPECT_FALSE (highGain (1.0f, false));
}

TEST (KnobSyncSwitches, MeterFacesOutsideOneToTwentyOneAreIgnored)
{
    struct Case
    {
        float device;
        std::optional<int> face;
    };
    // Faces 1..21 are kept after truncation, so 10.7 gives 10 and 21.5 gives 21, while 0.99
    // truncates to 0 and is dropped. Values far out of range, infinities and NaN give nothing.
    const std::vector<Case> cases {
        { 1.0f, 1 },
        { 21.0f, 21 },
        { 10.7f, 10 },
        { 21.5f, 21 },
        { 0.0f, std::nullopt },
        { 0.99f, std::nullopt },
        { 22.0f, std::nullopt },
        { -5.0f, std::nullopt },
        { 3.0e9f, std::nullopt },
        { -inf, std::nullopt },
        { nan, std::nullopt },
    };
    for (const auto& c : cases)
    {
        // The raw decoder and the table lookup must agree for every case.
        EXPECT_EQ (DeviceSwitches::MeterFace (c.device), c.face) << c.device;
        EXPECT_EQ (
            DeviceSwitches::MeterFaceFromDevice (TableWith (DeviceSwitches::meterFaceControl, c.device, 21, 1), true),
            c.face)
            << c.device;
    }
    // The unfilled flag hides even a valid face.
    EXPECT_FALSE (DeviceSwitches::MeterFaceFromDevice (TableWith (DeviceSwitches::meterFaceControl, 5, 21, 1), false));
}
} // namespace
