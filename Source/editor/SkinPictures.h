#pragma once

#include <JuceHeader.h>

#include <string>

// The pictures of the skin, compiled into the module and decoded from memory. A picture
// that is missing or cannot be decoded is a null image, which its widget does not draw.
namespace SkinPictures
{
constexpr const char* frontPanel = "FrontPanel_png";
constexpr const char* overlayFrame = "OverlayFrame_png";
constexpr const char* addressFace = "AddressFace_png";
constexpr const char* knobStrip = "KnobStrip_png";
constexpr const char* modeKnobStrip = "ModeKnobStrip_png";
constexpr const char* loadAnimation = "LoadAnimation_png";
constexpr const char* ledInAmber = "LedInAmber_png";
constexpr const char* ledInRed = "LedInRed_png";
constexpr const char* ledOutAmber = "LedOutAmber_png";
constexpr const char* ledOutRed = "LedOutRed_png";
constexpr const char* sadFace = "SadFace_png";
constexpr const char* logo = "Logo_png";
constexpr const char* presetBackground = "PresetBackground_jpg";
constexpr const char* folderIcon = "FolderIcon_png";

constexpr int meterFaceCount = 21;
constexpr int modeNameCount = 11;

// "MeterFace01_png" to "MeterFace21_png"; empty outside 1 to 21.
std::string MeterFaceName (int face);
// "MeterPreview01_png" to "MeterPreview21_png"; empty outside 1 to 21.
std::string MeterPreviewName (int face);
// "ModeName01_png" to "ModeName11_png"; empty outside 1 to 11.
std::string ModeNameName (int mode);

// The compiled-in bytes of a picture; no data and size 0 when there is none of that name.
struct Resource
{
    const char* data = nullptr;
    int size = 0;
};
Resource Find (const std::string& resourceName);

// A picture decoded afresh, with pixels of its own. Any thread.
juce::Image Decode (const std::string& resourceName);

// A picture that all editors of the process share while any of them holds it: decoded once,
// never drawn into, so one decode serves every window. Not the framework's image cache: its
// timer still runs when the last instance shuts the framework down, which a host may do on
// a thread that is not the message thread then. Any thread.
juce::Image Shared (const std::string& resourceName);
// The same picture with pixels of its own, shared in the same way.
juce::Image SharedCopy (const std::string& resourceName);
// Lets go of the shared pictures that no one holds any more. Any thread.
void ReleaseUnusedShared();

// The knob film strip is by far the largest picture; all instances of the module share
// one decoded strip while any of them holds it. Any thread; a caller that arrives while
// another decodes waits for that decode instead of starting its own.
juce::Image SharedKnobStrip();

// Lets the shared strip go when no instance holds it any more; the processor calls this
// when it has released its own hold.
void ReleaseKnobStripIfUnused();

// How often SharedKnobStrip has decoded the strip in this process.
int KnobStripDecodeCount() noexcept;

// The load animation's strip is nearly as large, and decoding it takes longer than a window
// may take to appear: all editors of the process share one decoded strip while any of them
// holds it. Any thread; waits for a decode under way, as SharedKnobStrip does.
juce::Image SharedLoadAnimation();

// The shared strip if it is decoded now, else a null image; never waits for a decode.
juce::Image LoadAnimationIfDecoded();

// Lets the shared strip go when nothing holds it any more; an editor calls this when it has
// dropped its own hold.
void ReleaseLoadAnimationIfUnused();

// How often SharedLoadAnimation has decoded the strip in this process.
int LoadAnimationDecodeCount() noexcept;
} // namespace SkinPictures
