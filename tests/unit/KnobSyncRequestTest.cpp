/*
 * Tests that KnobRequestBuilder writes control/value pairs as "/knob?" texts, writes brightness
 * and balance texts, and reads back only texts it would write itself. It also tests
 * DeviceProtocol::BalanceFromReply. SliderPair and ModePair build pairs as the send step does,
 * through KnobControlTables and DeviceValueMapping or DeviceSwitches, so the expected texts cover
 * the path from a knob value to a request. The cases show the rules the builder keeps: the first
 * value is printed with six significant digits, later values are truncated and clamped to int, and
 * values that are not finite are left out.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "device/DeviceProtocol.h"
#include "core/DeviceSwitches.h"
#include "core/DeviceValueMapping.h"
#include "core/KnobControlTables.h"
#include "core/KnobRequestBuilder.h"

namespace
{
using Pairs = std::vector<KnobRequestBuilder::ControlValue>;
// NaN and the infinities are fed to the builders to show that such values are dropped rather than
// written.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// A device whose control 3 runs from -10 to 10 and control 2 from 0 to 100.
DeviceControlTable ExampleTable()
{
    DeviceControlTable table {};
    table[3] = { 0.0f, 10.0f, -10.0f, 0.0f, 0.0f };
    table[2] = { 0.0f, 100.0f, 0.0f, 0.0f, 0.0f };
    return table;
}

// The pair the send step queues for a slider knob: its send control and mapped value.
KnobRequestBuilder::ControlValue SliderPair (int knob, float value)
{
    // SendControl and ToDevice both return optionals that are dereferenced unchecked, so only
    // knobs with a send control may be passed. Knob 3 maps to control 3 and knob 0 to control 2:
    // 0.25 on -10..10 gives -5, and 0.5 on 0..100 gives 50.
    const auto control = KnobControlTables::SendControl (knob);
    const auto device = DeviceValueMapping::ToDevice (ExampleTable(), true, *control, value);
    return { *control, *device };
}

KnobRequestBuilder::ControlValue ModePair (float knob, bool dualMono)
{
    // Knob 2 sends on control 10. The cases expect mode 4 in dual mono to give 16, mode 3 in dual
    // mono to give 15 and mode 3 in stereo to give 3.
    return { *KnobControlTables::SendControl (2), static_cast<float> (DeviceSwitches::ModeToDevice (knob, dualMono)) };
}

TEST (KnobSyncRequest, ExamplesGiveTheirExactTexts)
{
    struct Case
    {
        const char* name;
        Pairs pairs;
        std::string expected;
    };
    const std::vector<Case> cases {
        { "knob 3 at 0.25 on -10..10", { SliderPair (3, 0.25f) }, "/knob?3/-5" },
        { "then knob 0 at 0.5 on 0..100", { SliderPair (3, 0.25f), SliderPair (0, 0.5f) }, "/knob?3/-5/2/50" },
        { "mode 4 in dual mono first", { ModePair (4.0f, true) }, "/knob?10/16" },
        { "mode 3 in dual mono first", { ModePair (3.0f, true) }, "/knob?10/15" },
        { "mode 3 in dual mono later", { SliderPair (3, 0.25f), ModePair (3.0f, true) }, "/knob?3/-5/10/15" },
        { "mode 3 in stereo", { ModePair (3.0f, false) }, "/knob?10/3" },
        { "High Gain on", { { 22, float (DeviceSwitches::HighGainToDevice (true)) } }, "/knob?22/1" },
        { "High Gain off", { { 22, float (DeviceSwitches::HighGainToDevice (false)) } }, "/knob?22/0" },
        { "Auto Gain on",
          { { DeviceSwitches::autoGainControl, float (DeviceSwitches::AutoGainToDevice (true)) } },
          "/knob?5/255" },
        { "Auto Gain off after a knob",
          { SliderPair (0, 0.5f),
            { DeviceSwitches::autoGainControl, float (DeviceSwitches::AutoGainToDevice (false)) } },
          "/knob?2/50/5/0" },
        { "meter face", { { DeviceSwitches::meterFaceControl, 12.0f } }, "/knob?6/12" },
        // A knob queued twice in one pass goes out twice.
        { "same knob twice", { ModePair (3.0f, true), ModePair (3.0f, true) }, "/knob?10/15/10/15" },
    };
    // The case name is streamed so that a failure shows which example broke.
    for (const auto& c : cases)
        EXPECT_EQ (KnobRequestBuilder::KnobRequest (c.pairs), c.expected) << c.name;
}

TEST (KnobSyncRequest, FirstValueHasSixSignificantDigitsFurtherOnesAreTruncated)
{
    struct Case
    {
        Pairs pairs;
        std::string expected;
    };
    const std::vector<Case> cases {
        { { { 2, 33.333336f }, { 2, 33.333336f } }, "/knob?2/33.3333/2/33" },
        { { { 3, -5.75f }, { 3, -5.75f } }, "/knob?3/-5.75/3/-5" },
        { { { 1, 1234567.0f }, { 1, 1234567.0f } }, "/knob?1/1.23457e+06/1/1234567" },
        { { { 1, 0.00001f }, { 1, 0.99f } }, "/knob?1/1e-05/1/0" },
        { { { 0, 0.0f }, { 8, -0.5f } }, "/knob?0/0/8/0" },
        // Clamped to the int range before the conversion.
        { { { 1, 1.0f }, { 2, 3.0e38f }, { 3, -3.0e38f } }, "/knob?1/1/2/2147483647/3/-2147483648" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (KnobRequestBuilder::KnobRequest (c.pairs), c.expected);
}

TEST (KnobSyncRequest, ValuesThatAreNoNumbersNeverReachTheDevice)
{
    // An empty list gives an empty string, not a bare "/knob?".
    EXPECT_EQ (KnobRequestBuilder::KnobRequest ({}), "");
    EXPECT_EQ (KnobRequestBuilder::KnobRequest ({ { 3, nan } }), "");
    // Once the NaN pair is skipped, 50 becomes the first value and keeps its full form.
    EXPECT_EQ (KnobRequestBuilder::KnobRequest ({ { 3, nan }, { 2, 50.0f } }), "/knob?2/50");
    EXPECT_EQ (KnobRequestBuilder::KnobRequest ({ { 2, 50.0f }, { 3, inf }, { 4, -inf }, { 5, 7.0f } }),
               "/knob?2/50/5/7");
}

// Only the controls are compared after reading back, because truncated later values such as
// 33.333336 come back as 33. The text rebuilt from what was read must still equal the text that
// was written.
TEST (KnobSyncRequest, ReadsBackExactlyTheTextsItWrites)
{
    const std::vector<Pairs> written {
        { { 3, -5.0f } },
        { { 2, 33.333336f }, { 2, 33.333336f } },
        { { 1, 1234567.0f }, { 1, 1234567.0f } },
        { { 1, 0.00001f }, { 8, -3.0f } },
        { { 1, 1.0f }, { 2, 3.0e38f }, { 3, -3.0e38f } },
    };
    for (const auto& pairs : written)
    {
        const auto text = KnobRequestBuilder::KnobRequest (pairs);
        const auto read = KnobRequestBuilder::ReadKnobRequest (text);
        ASSERT_TRUE (read.has_value()) << text;
        EXPECT_EQ (KnobRequestBuilder::KnobRequest (*read), text);
        ASSERT_EQ (read->size(), pairs.size()) << text;
        for (size_t i = 0; i < pairs.size(); ++i)
            EXPECT_EQ ((*read)[i].control, pairs[i].control) << text;
    }

    // Each text is rejected: an odd count of fields, an empty field, a leading zero, a trailing
    // space, a non-number, a missing prefix, a balance text, or a value the builder would have
    // written differently, such as "1.0" where it writes "1".
    for (const std::string text :
         { "", "/knob?", "/knob?3", "/knob?3/", "/knob?3/1/4", "/knob?3/1/", "knob?3/1", "/balance?1.5", "/knob?03/1",
           "/knob?3/1.0", "/knob?3/1/4/2.5", "/knob?3/nan", "/knob?3/1 ", "/knob?x/1", "/knob?3//4/1" })
        EXPECT_EQ (KnobRequestBuilder::ReadKnobRequest (text), std::nullopt) << text;
}

TEST (KnobSyncRequest, BrightnessAndBalance)
{
    // Brightness goes on control 7 and is truncated: 37.9 gives 37, and 1e20 is clamped to the int
    // maximum.
    EXPECT_EQ (KnobRequestBuilder::BrightnessRequest (37.9f), "/knob?7/37");
    EXPECT_EQ (KnobRequestBuilder::BrightnessRequest (0.0f), "/knob?7/0");
    EXPECT_EQ (KnobRequestBuilder::BrightnessRequest (1.0e20f), "/knob?7/2147483647");
    EXPECT_EQ (KnobRequestBuilder::BrightnessRequest (nan), std::nullopt);

    // Balance is printed in the first-value form, so -3 is written as "-3" and 0.1 as "0.1". NaN
    // and infinity give no text.
    EXPECT_EQ (KnobRequestBuilder::BalanceRequest (1.5f), "/balance?1.5");
    EXPECT_EQ (KnobRequestBuilder::BalanceRequest (-3.0f), "/balance?-3");
    EXPECT_EQ (KnobRequestBuilder::BalanceRequest (0.1f), "/balance?0.1");
    EXPECT_EQ (KnobRequestBuilder::BalanceRequest (nan), std::nullopt);
    EXPECT_EQ (KnobRequestBuilder::BalanceRequest (inf), std::nullopt);
}

//==============================================================================
TEST (KnobSyncBalance, ReadsTheFiveCharactersAfterTheMarker)
{
    struct Case
    {
        const char* name;
        std::string reply;
        std::optional<float> balance;
    };
    // Only five characters follow the marker, so "-3.000001" is read as -3. Per its case name, a
    // marker at the very start of the reply yields no value.
    const std::vector<Case> cases {
        { "the device's body", "{\"balance\":  1.5}", 1.5f },
        { "negative", "{\"balance\":  -2.5}", -2.5f },
        { "after the headers", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"balance\":  0}", 0.0f },
        { "only five characters are read", "{\"balance\":  -3.000001}", -3.0f },
        { "empty reply", "", std::nullopt },
        { "no marker", "{\"balance\" = 1.5}", std::nullopt },
        { "marker first in the text", "e\":  1.5", std::nullopt },
        { "ends before the value", "{\"balance\": ", std::nullopt },
        { "value is no number", "{\"balance\":  abc}", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (DeviceProtocol::BalanceFromReply (c.reply), c.balance) << c.name;
}
} // namespace
