/*
 * Tests how the processor reads the device's text message: a table of 22 controls of five numbers
 * each, then "comp" readings and a "clip" value. Parsing fills the device table, the last mode,
 * the global deviceMode and modeChanged flag, the two compressor needles and the clip value. A
 * text that lacks a part keeps the earlier value of that part. Readers on another thread must
 * never get a table mixed from two messages.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "TempFolders.h"
#include "core/GlobalData.h"
#include "core/QuellmarindovastrelProcessor.h"

namespace
{
// A message in the device's form with every number of the table set to `fill`,
// control 10 (the mode) set to `mode`.
std::string StateMessage (int fill, int mode, const std::string& tail = R"(, "comp":[-3000,0], "clip": 2})")
{
    // Example: StateMessage (5, 15) gives 22 rows of "[5, 5, 5, 5, 5]", except row 10, which is
    // "[15, 5, 5, 5, 5]".
    std::string text = R"({"Quellm Studio":[)";
    for (int c = 0; c < 22; ++c)
    {
        const int value = c == 10 ? mode : fill;
        text += (c == 0 ? "[" : ",[") + std::to_string (value);
        for (int k = 1; k < 5; ++k)
            text += ", " + std::to_string (fill);
        text += "]";
    }
    // The default tail closes the object with comp and clip readings; a tail of "]}" closes it
    // without them.
    return text + "]" + tail;
}

class ProcessorDeviceMessage : public TempFoldersTest
{
protected:
    QuellmarindovastrelProcessor processor;
    // Binds to the member declared above; processor must stay declared first, so that it exists
    // when this reference is made.
    GlobalData& data = processor.GetGlobalData();
};
} // namespace

TEST_F (ProcessorDeviceMessage, TheFirstMessageStoresTheFirstModeToo)
{
    // Cleared so that only the first message can raise it; mode 0 on a first message still counts
    // as a change.
    data.modeChanged = false;
    processor.ParseDeviceMessage (StateMessage (5, 0));

    EXPECT_EQ (processor.GetLastMode(), 0);
    EXPECT_EQ (data.deviceMode.load(), 1);
    EXPECT_TRUE (GlobalData::Take (data.modeChanged));

    processor.ParseDeviceMessage (StateMessage (5, 0));
    EXPECT_FALSE (GlobalData::Take (data.modeChanged));
}

TEST_F (ProcessorDeviceMessage, ModeNeedlesAndClipFollowTheMessage)
{
    data.modeChanged = false;
    processor.ParseDeviceMessage (StateMessage (5, 15));

    EXPECT_TRUE (processor.IsDeviceMessageSeen());
    EXPECT_TRUE (processor.IsDeviceTableValid());
    EXPECT_EQ (processor.GetLastMode(), 3);
    EXPECT_EQ (data.deviceMode.load(), 4);
    EXPECT_TRUE (GlobalData::Take (data.modeChanged));
    EXPECT_EQ (processor.GetCompNeedle1(), -10.007140f);
    EXPECT_EQ (processor.GetCompNeedle2(), 0.0f);
    EXPECT_EQ (processor.GetClipValue(), 2);
    // Row 3, column 1 holds the fill value, 5.
    EXPECT_EQ (processor.GetDeviceTable()[3][1], 5.0f);

    processor.ParseDeviceMessage (StateMessage (5, 15));
    EXPECT_FALSE (GlobalData::Take (data.modeChanged)) << "the same mode again is no change";
}

TEST_F (ProcessorDeviceMessage, HttpHeadersBeforeTheBodyParseLikeADatagram)
{
    processor.ParseDeviceMessage ("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n" + StateMessage (7, 2));

    EXPECT_EQ (processor.GetDeviceTable()[0][1], 7.0f);
    EXPECT_EQ (processor.GetLastMode(), 2);
}

TEST_F (ProcessorDeviceMessage, TextsWithoutTableOrReadingsKeepWhatWasThere)
{
    processor.ParseDeviceMessage (StateMessage (5, 1));

    // Without "{" no table is read, and the clip of 2 is kept despite the "clip" text here.
    processor.ParseDeviceMessage ("no table here \"comp\":[-20000,-1000] clip\": 3");
    EXPECT_EQ (processor.GetDeviceTable()[0][1], 5.0f) << "a text without \"{\" replaces no table";
    EXPECT_EQ (processor.GetClipValue(), 2);

    processor.ParseDeviceMessage (StateMessage (6, 1, "]}"));
    EXPECT_EQ (processor.GetDeviceTable()[0][1], 6.0f);
    EXPECT_EQ (processor.GetCompNeedle1(), -10.007140f) << "a message without comp keeps the needles";
    EXPECT_EQ (processor.GetClipValue(), 2);
}

TEST_F (ProcessorDeviceMessage, NoMessageMeansNoTable)
{
    EXPECT_FALSE (processor.IsDeviceTableValid());
    EXPECT_FALSE (processor.IsDeviceMessageSeen());
    // An empty text does not make the table valid.
    processor.ParseDeviceMessage ("");
    EXPECT_FALSE (processor.IsDeviceTableValid());
}

// The parser thread alternates fills of 1 and 9. Rows 0 and 21 both hold the fill (row 10 holds
// the mode), so they can differ only in a table copied partway through a write.
TEST_F (ProcessorDeviceMessage, ReadersNeverSeeHalfATable)
{
    const auto first = StateMessage (1, 1);
    const auto second = StateMessage (9, 9);
    std::atomic<bool> done { false };

    std::thread parser (
        [&]
        {
            for (int i = 0; i < 2000; ++i)
                processor.ParseDeviceMessage (i % 2 == 0 ? first : second);
            done = true;
        });

    int torn = 0;
    while (! done)
    {
        const auto table = processor.GetDeviceTable();
        if (table[0][1] != table[21][1])
            ++torn;
    }
    parser.join();

    EXPECT_EQ (torn, 0);
}
