// The records our host hands to a VST 2 plug-in come from the generated copy of the fst
// headers (cmake/Vst2Sdk.cmake). A plug-in fills them up to the length hosts give them,
// so a record declared shorter lets it write past the end of our host's memory.

#include <gtest/gtest.h>

#include <cstddef>

namespace Vst2
{
#include <pluginterfaces/vst2.x/aeffectx.h>
}

namespace
{
// What the framework's VST 2 client writes: a label of up to 8 characters and its zero.
constexpr std::size_t shortLabelBytesWritten = 8 + 1;

TEST (Vst2RecordLayout, PinPropertiesHaveRoomForWhatThePluginWrites)
{
    EXPECT_EQ (sizeof (Vst2::VstPinProperties), 128u);
    EXPECT_EQ (offsetof (Vst2::VstPinProperties, shortLabel), 72u);
    EXPECT_LE (offsetof (Vst2::VstPinProperties, shortLabel) + shortLabelBytesWritten, sizeof (Vst2::VstPinProperties));
}

TEST (Vst2RecordLayout, SpeakerArrangementHoldsEightSpeakers)
{
    EXPECT_EQ (sizeof (Vst2::VstSpeakerProperties), 112u);
    EXPECT_EQ (sizeof (Vst2::VstSpeakerArrangement), 8u + 8u * sizeof (Vst2::VstSpeakerProperties));
}
} // namespace
