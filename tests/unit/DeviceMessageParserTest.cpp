/*
 * Checks DeviceMessageParser against state messages written by MessageBuilder: an opening brace, a
 * quoted name, a table of controlCount records of fieldCount numbers, then "comp" and "clip"
 * entries, optionally behind an HTTP reply head. Beside each field's text the builder keeps the
 * value the parser must read from it, and it can report where each field sits, so a parameterized
 * table of cases and a sweep over every prefix of one message compare the parsed table exactly.
 * NeedleCurve is pinned at fixed samples, and MeterRelay is checked to copy a message's needles
 * and clip into GlobalData's knob slots with their change flags.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "TempFolders.h"
#include "core/DeviceMessageParser.h"
#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
#include "core/MeterRelay.h"

namespace
{
// Sizes and the mode's record as std::size_t, for indexing the std::array tables below.
constexpr auto controls = static_cast<std::size_t> (ParsedDeviceMessage::controlCount);
constexpr auto fields = static_cast<std::size_t> (ParsedDeviceMessage::fieldCount);
constexpr auto modeControl = static_cast<std::size_t> (ParsedDeviceMessage::modeControl);

using Table = std::array<std::array<float, fields>, controls>;

// Needle values of the default readings -3000 and 0.
constexpr float needleMinus3 = -10.007140f;
constexpr float needleZero = 0.0f;

// Builds a state message in the device's layout and knows what each field of its table
// must read as. Field texts are free, so that a row can write what the device never does.
class MessageBuilder
{
public:
    // Half-open byte range of one field's text in the built message: a prefix reaching end holds
    // the whole field, one between begin and end holds part of it.
    struct Span
    {
        std::size_t begin = 0, end = 0;
    };

    MessageBuilder()
    {
        for (std::size_t c = 0; c < controls; ++c)
        {
            // For n = 2 the record is -16, 102, -2, 0, 0; for n = 3 it is -9, 103, -3, 0, 1.
            const auto n = static_cast<int> (c);
            // Distinct numbers per field, negative ones too, so a field read from the
            // wrong place shows.
            const int numbers[fields] = { 7 * n - 30, 100 + n, -n, 0, n % 3 == 0 ? 1 : 0 };
            for (std::size_t k = 0; k < fields; ++k)
                Field (c, k, std::to_string (numbers[k]), static_cast<float> (numbers[k]));
        }
        // Overwrites field 0 of the mode record, so the default message reads mode 3, as
        // ParserCase assumes.
        Mode (3);
    }

    // Sets a field's text and, separately, the reading the parser must give it, so a case can
    // write malformed text; returns the builder for chaining.
    MessageBuilder& Field (std::size_t control, std::size_t position, std::string text, float reads)
    {
        texts[control][position] = std::move (text);
        expected[control][position] = reads;
        return *this;
    }

    MessageBuilder& Mode (int value)
    {
        return Field (modeControl, 0, std::to_string (value), static_cast<float> (value));
    }

    MessageBuilder& Name (std::string text)
    {
        name = std::move (text);
        return *this;
    }

    // Only the first `count` records are written; the others must read as 0.
    MessageBuilder& Records (std::size_t count)
    {
        recordCount = count;
        // The mode record is among those dropped by Records (2), which is why the
        // ShortTableReadsZeros case expects mode 0.
        for (auto c = count; c < controls; ++c)
            expected[c].fill (0.0f);
        return *this;
    }

    MessageBuilder& Comp (std::string first, std::string second)
    {
        compFirst = std::move (first);
        compSecond = std::move (second);
        return *this;
    }

    // What stands after "clip", a double quote and a colon.
    MessageBuilder& Clip (std::string valueText)
    {
        // Written as is, so the default " 2" reads 2 and a case chooses blanks or junk freely.
        clip = std::move (valueText);
        return *this;
    }

    // Everything after the table's closing "]]", for shapes the device does not send.
    MessageBuilder& Tail (std::string text)
    {
        // Replaces both the comp and the clip entries; the port of an info reply and the closing
        // brace still follow.
        tail = std::move (text);
        return *this;
    }

    // The "/info" reply: status line and headers before the body, "port" at its end.
    MessageBuilder& AsInfoReply()
    {
        // Adds the port entry before the closing brace and an HTTP head whose Content-Length is
        // the body's size.
        infoReply = true;
        return *this;
    }

    MessageBuilder& WithoutBrace()
    {
        brace = false;
        return *this;
    }

    std::string Text() const { return Build (nullptr); }

    // Runs the same Build as Text, so the offsets index exactly the string Text returns.
    std::array<std::array<Span, fields>, controls> Spans() const
    {
        std::array<std::array<Span, fields>, controls> spans {};
        Build (&spans);
        return spans;
    }

    const Table& Expected() const { return expected; }

private:
    std::string Build (std::array<std::array<Span, fields>, controls>* spans) const
    {
        // Layout written: {"name":[[a, b, ...],[...]], "comp":[x, y], "clip": 2}, with ", "
        // between fields and a bare comma between records.
        std::string body = brace ? "{" : "";
        body += "\"" + name + "\":[";
        for (std::size_t c = 0; c < recordCount; ++c)
        {
            body += c == 0 ? "[" : ",[";
            for (std::size_t k = 0; k < fields; ++k)
            {
                if (k > 0)
                    body += ", ";
                if (spans != nullptr)
                    (*spans)[c][k].begin = body.size();
                body += texts[c][k];
                if (spans != nullptr)
                    (*spans)[c][k].end = body.size();
            }
            body += "]";
        }
        body += "]";
        body += tail ? *tail : ", \"comp\":[" + compFirst + ", " + compSecond + "], \"clip\":" + clip;
        if (infoReply)
            body += ", \"port\": 9001";
        body += "}";

        if (! infoReply)
            return body;

        const std::string head =
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string (body.size()) +
            "\r\nConnection: close\r\n\r\n";
        // Spans were taken relative to the body, so each moves by the head's length to index the
        // full reply.
        if (spans != nullptr)
            for (auto& record : *spans)
                for (auto& span : record)
                    span = { span.begin + head.size(), span.end + head.size() };
        return head + body;
    }

    std::array<std::array<std::string, fields>, controls> texts;
    // Zeroed, so fields of unwritten records read 0 without further setup.
    Table expected {};
    std::string name = "Quellm Studio";
    std::size_t recordCount = controls;
    // The readings are NeedleCurve at a thousandth of these: -3000 gives NeedleCurve (-3) =
    // -10.007140, 0 gives 0.
    std::string compFirst = "-3000", compSecond = "0";
    std::string clip = " 2";
    std::optional<std::string> tail;
    bool infoReply = false;
    bool brace = true;
};

// Defaults are what the unmodified builder's message must parse to: a table, mode 3 in stereo, the
// needles of comp -3000 and 0, and clip 2.
struct ParserCase
{
    std::string label;
    MessageBuilder message;
    bool hasTable = true;
    int mode = 3;
    bool dualMono = false;
    std::optional<float> needle1 = needleMinus3, needle2 = needleZero;
    std::optional<int> clip = 2;
};

// GoogleTest prints a parameter through PrintTo; the label keeps failure output to the case's
// name.
void PrintTo (const ParserCase& row, std::ostream* out) { *out << row.label; }

ParserCase Case (std::string label, MessageBuilder message)
{
    ParserCase row;
    row.label = std::move (label);
    row.message = std::move (message);
    return row;
}

// Takes the row by value and returns the changed copy, so each case is built in one expression.
ParserCase WithMode (ParserCase row, int mode, bool dualMono)
{
    row.mode = mode;
    row.dualMono = dualMono;
    return row;
}

ParserCase WithReadings (ParserCase row, std::optional<float> needle1, std::optional<float> needle2,
                         std::optional<int> clip)
{
    row.needle1 = needle1;
    row.needle2 = needle2;
    row.clip = clip;
    return row;
}

// Float values of the int limits; INT_MAX rounds to 2147483648.0f, since float holds 24
// significant bits.
const float intMax = static_cast<float> (INT_MAX);
const float intMin = static_cast<float> (INT_MIN);

// The rows pin the readings: comp needs a bracketed list, each of its two numbers is read on its
// own, and one beyond float range or with an infinite needle yields none; clip takes any blanks
// then a whole number from 0 to 255, and anything else, or no clip, yields none.
std::vector<ParserCase> ParserCases()
{
    using M = MessageBuilder;
    const auto none = std::nullopt;

    // No brace means no table and no mode, yet the default needles and clip are still expected.
    auto noBrace = Case ("NoBraceHasNoTableButItsReadingsCount", M().WithoutBrace());
    noBrace.hasTable = false;
    noBrace.mode = ParsedDeviceMessage::noMode;

    // Modes 0 to 11 read as themselves in stereo, 12 to 23 as dual mono less 12 (15 gives 3, 23
    // gives 11), others as noMode. Fields read like atoi, so "12.9" gives 12 and "abc" 0; huge
    // numbers saturate, and one saturated field is the mode's, hence noMode in that row.
    return {
        Case ("DeviceLayout", M()),
        Case ("InfoReplyWithHeadersParsesLikeADatagram", M().AsInfoReply()),
        Case ("EmptyDeviceName", M().Name ("")),
        WithMode (Case ("Mode15IsDualMono3", M().Mode (15)), 3, true),
        WithMode (Case ("Mode12IsDualMono0", M().Mode (12)), 0, true),
        WithMode (Case ("Mode11IsStereo11", M().Mode (11)), 11, false),
        WithMode (Case ("Mode23IsDualMono11", M().Mode (23)), 11, true),
        WithMode (Case ("Mode24IsNoMode", M().Mode (24)), ParsedDeviceMessage::noMode, false),
        WithMode (Case ("ModeMinus1IsNoMode", M().Mode (-1)), ParsedDeviceMessage::noMode, false),
        Case ("NumbersReadLikeAtoi", M().Field (0, 0, "12.9", 12)
                                         .Field (3, 1, "-7.5", -7)
                                         .Field (1, 0, " +42", 42)
                                         .Field (2, 1, "5x", 5)
                                         .Field (4, 2, "abc", 0)
                                         .Field (6, 3, "", 0)),
        Case ("BracketAtTokenStartIsNotCutAndReadsZero", M().Field (5, 1, "]7", 0)),
        WithMode (Case ("HugeNumbersSaturate", M().Field (0, 0, "99999999999999999999", intMax)
                                                   .Field (0, 1, "-99999999999999999999", intMin)
                                                   .Field (0, 2, "2147483648", intMax)
                                                   .Field (0, 3, "-2147483649", intMin)
                                                   .Field (10, 0, "4294967299", intMax)),
                  ParsedDeviceMessage::noMode, false),
        WithMode (Case ("ShortTableReadsZeros", M().Records (2)), 0, false),
        WithReadings (Case ("CompBelowLinearBend", M().Comp ("-25000", "1000")), -27.308924f, 5.2983556f, 2),
        WithReadings (Case ("CompMissing", M().Tail (", \"clip\": 2")), none, none, none),
        WithReadings (Case ("CompWithoutBracket", M().Tail (", \"comp\": -3000, \"clip\": 2")), none, none, none),
        WithReadings (Case ("CompWithOneNumber", M().Tail (", \"comp\":[-3000], \"clip\": 2")), needleMinus3, none, 2),
        WithReadings (Case ("CompFirstUnreadable", M().Comp ("x", "-3000")), none, needleMinus3, 2),
        WithReadings (Case ("CompBeyondFloat", M().Comp ("1e39", "-1e39")), none, none, 2),
        WithReadings (Case ("CompWithInfiniteNeedle", M().Comp ("3e38", "-3e38")), none, none, 2),
        WithReadings (Case ("ClipWithoutBlank", M().Clip ("3")), needleMinus3, needleZero, 3),
        WithReadings (Case ("ClipAfterTwoBlanks", M().Clip ("  3")), needleMinus3, needleZero, 3),
        WithReadings (Case ("ClipHighest", M().Clip (" 255")), needleMinus3, needleZero, 255),
        WithReadings (Case ("ClipZero", M().Clip (" 0")), needleMinus3, needleZero, 0),
        WithReadings (Case ("ClipAboveRange", M().Clip (" 256")), needleMinus3, needleZero, none),
        WithReadings (Case ("ClipNegative", M().Clip (" -1")), needleMinus3, needleZero, none),
        WithReadings (Case ("ClipHuge", M().Clip (" 99999999999999999999")), needleMinus3, needleZero, none),
        WithReadings (Case ("ClipUnreadable", M().Clip (" on")), needleMinus3, needleZero, none),
        WithReadings (Case ("ClipMissing", M().Tail (", \"comp\":[-3000, 0]")), needleMinus3, needleZero, none),
        WithReadings (Case ("ClipWithNothingAfterIt", M().Tail (", \"comp\":[-3000, 0], \"clip")), needleMinus3,
                      needleZero, none),
        noBrace,
    };
}

class DeviceMessageParserCases : public ::testing::TestWithParam<ParserCase>
{
};

TEST_P (DeviceMessageParserCases, Parses)
{
    const auto& row = GetParam();
    const auto text = row.message.Text();
    SCOPED_TRACE (text);

    const auto parsed = DeviceMessageParser::Parse (text);

    // The table is compared only where one is expected; mode and readings are checked in every
    // case.
    EXPECT_EQ (parsed.hasTable, row.hasTable);
    if (row.hasTable)
    {
        EXPECT_EQ (parsed.table, row.message.Expected());
    }
    EXPECT_EQ (parsed.mode, row.mode);
    EXPECT_EQ (parsed.dualMono, row.dualMono);
    // Exact: the needle angles are drawn from these values.
    EXPECT_EQ (parsed.needle1, row.needle1);
    EXPECT_EQ (parsed.needle2, row.needle2);
    EXPECT_EQ (parsed.clip, row.clip);
}

// Each case is named by its label, which GoogleTest requires to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P (DeviceMessageParser, DeviceMessageParserCases, ::testing::ValuesIn (ParserCases()),
                          [] (const auto& testInfo) { return testInfo.param.label; });

// A datagram cut anywhere: the fields it holds in full read as sent, a field cut inside
// its number reads the digits that arrived, and every field after it reads 0.
TEST (DeviceMessageParser, EveryPrefixOfAMessageReadsWhatItHolds)
{
    // The info reply makes the sweep also cut inside the HTTP head, where no brace has arrived
    // yet.
    const MessageBuilder builder = MessageBuilder().AsInfoReply();
    const auto text = builder.Text();
    const auto spans = builder.Spans();
    // Offset of the comp list's bracket; a prefix no longer than this holds no reading.
    const auto compOpen = text.find ("[", text.find ("comp"));

    for (std::size_t length = 0; length <= text.size(); ++length)
    {
        const auto prefix = text.substr (0, length);
        SCOPED_TRACE (prefix);
        const auto parsed = DeviceMessageParser::Parse (prefix);

        // Whether a table is reported follows from the opening brace alone.
        const bool hasBrace = prefix.find ('{') != std::string::npos;
        ASSERT_EQ (parsed.hasTable, hasBrace);

        if (hasBrace)
        {
            Table expected {};
            for (std::size_t c = 0; c < controls; ++c)
                for (std::size_t k = 0; k < fields; ++k)
                {
                    const auto span = spans[c][k];
                    // A cut field reads the digits that arrived, as strtol does: "-16" cut after
                    // "-1" reads -1, cut after "-" reads 0; fields not yet begun stay 0.
                    if (length >= span.end)
                        expected[c][k] = builder.Expected()[c][k];
                    else if (length > span.begin)
                        expected[c][k] = static_cast<float> (
                            std::strtol (text.substr (span.begin, length - span.begin).c_str(), nullptr, 10));
                }
            ASSERT_EQ (parsed.table, expected);
            // The mode follows its field's reading, including a partly arrived one.
            ASSERT_EQ (parsed.mode, static_cast<int> (expected[modeControl][0]));
        }
        else
        {
            ASSERT_EQ (parsed.mode, ParsedDeviceMessage::noMode);
        }

        // Past the bracket, partial readings go unchecked; the whole message below pins them.
        if (length <= compOpen)
        {
            ASSERT_FALSE (parsed.needle1.has_value());
            ASSERT_FALSE (parsed.needle2.has_value());
            ASSERT_FALSE (parsed.clip.has_value());
        }
    }

    const auto whole = DeviceMessageParser::Parse (text);
    EXPECT_EQ (whole.needle1, needleMinus3);
    EXPECT_EQ (whole.needle2, needleZero);
    EXPECT_EQ (whole.clip, 2);
}

// Compared exactly: a last bit changed by a fused multiply-add would move the needle.
TEST (DeviceMessageParser, NeedleCurveSamplesAreExact)
{
    // Includes the points met above: -3 for comp -3000, and -25 and 1 for the CompBelowLinearBend
    // case.
    const struct
    {
        float x, needle;
    } samples[] = {
        { 0.0f, 0.0f },          { -1.0f, -4.1844745f },  { -3.0f, -10.007140f },
        { -10.0f, -17.182425f }, { -20.0f, -20.012995f }, { -21.0f, -20.272905f },
        { -30.0f, -35.880604f }, { 1.0f, 5.2983556f },    { -25.0f, -27.308924f },
    };

    for (const auto& sample : samples)
        EXPECT_EQ (DeviceMessageParser::NeedleCurve (sample.x), sample.needle) << "x = " << sample.x;
}
// The relay hands each state message's readings to the editor's knob slots as it arrives.
class MeterRelayTest : public TempFoldersTest
{
protected:
    float Slot (int knob) const { return data.knobValue[static_cast<std::size_t> (knob)].load(); }
    bool TakeFlag (int knob) { return GlobalData::Take (data.knobChanged[static_cast<std::size_t> (knob)]); }

    // In this order so data is built from settings and relay from data before either is used.
    GlobalSettings settings;
    GlobalData data { settings };
    MeterRelay relay { data };
};

TEST_F (MeterRelayTest, PassesTheNeedlesAndTheClipOfEachStateMessageWithTheirFlags)
{
    // Comp -25000 and 1000 give NeedleCurve (-25) and NeedleCurve (1); clip " 3" gives 3.
    relay.Pass (MessageBuilder().Comp ("-25000", "1000").Clip (" 3").Text());
    EXPECT_TRUE (relay.HasPassed());
    EXPECT_EQ (Slot (MeterRelay::needle1Knob), -27.308924f);
    EXPECT_EQ (Slot (MeterRelay::needle2Knob), 5.2983556f);
    EXPECT_EQ (Slot (MeterRelay::clipKnob), 3.0f);
    for (int knob : { MeterRelay::needle1Knob, MeterRelay::needle2Knob, MeterRelay::clipKnob })
        EXPECT_TRUE (TakeFlag (knob)) << knob;

    // The same readings again raise the flags again: the editor takes the newest message.
    relay.Pass (MessageBuilder().Comp ("-25000", "1000").Clip (" 3").Text());
    EXPECT_TRUE (TakeFlag (MeterRelay::needle2Knob));

    // A reading the text does not yield keeps what the slot had.
    relay.Pass (MessageBuilder().Comp ("x", "-3000").Clip (" on").Text());
    // Comp "x" and clip " on" yield nothing, so only needle 2 changes, to the reading of -3000.
    EXPECT_EQ (Slot (MeterRelay::needle1Knob), -27.308924f);
    EXPECT_EQ (Slot (MeterRelay::needle2Knob), needleMinus3);
    EXPECT_EQ (Slot (MeterRelay::clipKnob), 3.0f);
}

TEST_F (MeterRelayTest, ATextWithoutTheDevicesTablePassesNothing)
{
    // The first text lacks only the opening brace, so readings the parser would still give pass
    // nothing without the table.
    for (const auto& text :
         { MessageBuilder().WithoutBrace().Text(), std::string(), std::string ("comp [1, 2] clip 3") })
        relay.Pass (text);

    EXPECT_FALSE (relay.HasPassed());
    for (int knob : { MeterRelay::needle1Knob, MeterRelay::needle2Knob, MeterRelay::clipKnob })
        EXPECT_FALSE (TakeFlag (knob)) << knob;
}
} // namespace
