#include "editor/SkinPictures.h"

#include "BinaryData.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace SkinPictures
{
namespace
{
std::string Numbered (const char* stem, int number, int last)
{
    if (number < 1 || number > last)
        return {};
    char name[32];
    std::snprintf (name, sizeof (name), "%s%02d_png", stem, number);
    return name;
}

std::mutex knobStripLock;
juce::Image sharedKnobStrip;
std::atomic<int> knobStripDecodes { 0 };
} // namespace

Resource Find (const std::string& name)
{
    Resource resource;
    resource.data = BinaryData::getNamedResource (name.c_str(), resource.size);
    if (resource.data == nullptr)
        resource.size = 0;
    return resource;
}

std::string MeterFaceName (int face) { return Numbered ("MeterFace", face, meterFaceCount); }
std::string MeterPreviewName (int face) { return Numbered ("MeterPreview", face, meterFaceCount); }
std::string ModeNameName (int mode) { return Numbered ("ModeName", mode, modeNameCount); }

juce::Image Decode (const std::string& resourceName)
{
    const auto resource = Find (resourceName);
    if (resource.data == nullptr)
        return {};
    return juce::ImageFileFormat::loadFrom (resource.data, static_cast<size_t> (resource.size));
}

juce::Image Cached (const std::string& resourceName)
{
    const auto resource = Find (resourceName);
    if (resource.data == nullptr)
        return {};
    return juce::ImageCache::getFromMemory (resource.data, resource.size);
}

juce::Image SharedKnobStrip()
{
    const std::lock_guard<std::mutex> guard (knobStripLock);
    if (! sharedKnobStrip.isValid())
    {
        sharedKnobStrip = Decode (knobStrip);
        if (sharedKnobStrip.isValid())
            ++knobStripDecodes;
    }
    return sharedKnobStrip;
}

void ReleaseKnobStripIfUnused()
{
    const std::lock_guard<std::mutex> guard (knobStripLock);
    if (sharedKnobStrip.isValid() && sharedKnobStrip.getReferenceCount() <= 1)
        sharedKnobStrip = {};
}

int KnobStripDecodeCount() noexcept { return knobStripDecodes.load(); }
} // namespace SkinPictures
