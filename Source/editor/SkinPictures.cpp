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

// One decoded picture that every holder in the process shares while any of them holds it.
// Decoding takes a lock of its own, so a look at what is there never waits for a decode.
class SharedPicture
{
public:
    explicit SharedPicture (const char* name) : resourceName (name) {}

    juce::Image Get()
    {
        const std::lock_guard<std::mutex> decoding (decodeLock);
        if (auto held = IfDecoded(); held.isValid())
            return held;

        auto decoded = Decode (resourceName);
        if (decoded.isValid())
            ++decodes;
        const std::lock_guard<std::mutex> guard (pictureLock);
        picture = decoded;
        return decoded;
    }

    juce::Image IfDecoded() const
    {
        const std::lock_guard<std::mutex> guard (pictureLock);
        return picture;
    }

    void ReleaseIfUnused()
    {
        const std::lock_guard<std::mutex> guard (pictureLock);
        if (picture.isValid() && picture.getReferenceCount() <= 1)
            picture = {};
    }

    int DecodeCount() const noexcept { return decodes.load(); }

private:
    const std::string resourceName;
    std::mutex decodeLock;
    mutable std::mutex pictureLock;
    juce::Image picture;
    std::atomic<int> decodes { 0 };
};

SharedPicture& SharedKnobStripPicture()
{
    static SharedPicture picture (knobStrip);
    return picture;
}

SharedPicture& SharedLoadAnimationPicture()
{
    static SharedPicture picture (loadAnimation);
    return picture;
}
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

juce::Image SharedKnobStrip() { return SharedKnobStripPicture().Get(); }
void ReleaseKnobStripIfUnused() { SharedKnobStripPicture().ReleaseIfUnused(); }
int KnobStripDecodeCount() noexcept { return SharedKnobStripPicture().DecodeCount(); }

juce::Image SharedLoadAnimation() { return SharedLoadAnimationPicture().Get(); }
juce::Image LoadAnimationIfDecoded() { return SharedLoadAnimationPicture().IfDecoded(); }
void ReleaseLoadAnimationIfUnused() { SharedLoadAnimationPicture().ReleaseIfUnused(); }
int LoadAnimationDecodeCount() noexcept { return SharedLoadAnimationPicture().DecodeCount(); }
} // namespace SkinPictures
