/*
 * Finds skin resources by name, decodes them, and shares each decoded picture across the process,
 * so repeated requests reuse one decode. Each picture sits in a SharedPicture that decodes on its
 * first Get and keeps the result. The Release calls drop any picture that only the cache still
 * holds, so the next Get decodes it again.
 */
#include "editor/SkinPictures.h"

#include "BinaryData.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace SkinPictures
{
namespace
{
// Builds a resource name from a stem and a two-digit number: stem MeterFace and number 3 give
// MeterFace03_png. A number outside 1 to last gives an empty string.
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
    explicit SharedPicture (std::function<juce::Image()> makePicture) : make (std::move (makePicture)) {}

    juce::Image Get()
    {
        // The decode lock makes a second caller wait for a decode already under way, then take its
        // result, so each picture is decoded once.
        const std::lock_guard<std::mutex> decoding (decodeLock);
        if (auto held = IfDecoded(); held.isValid())
            return held;

        // The decode runs without the picture lock, so IfDecoded answers at once meanwhile. A
        // failed decode stores an empty picture and is not counted, so the next Get tries again.
        auto decoded = make();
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
        // A count of one means only this holder keeps the pixels, so dropping them frees them; the
        // next Get decodes anew.
        if (picture.isValid() && picture.getReferenceCount() <= 1)
            picture = {};
    }

    int DecodeCount() const noexcept { return decodes.load(); }

private:
    const std::function<juce::Image()> make;
    std::mutex decodeLock;
    mutable std::mutex pictureLock;
    juce::Image picture;
    std::atomic<int> decodes { 0 };
};

SharedPicture& SharedKnobStripPicture()
{
    static SharedPicture picture ([] { return Decode (knobStrip); });
    return picture;
}

SharedPicture& SharedLoadAnimationPicture()
{
    static SharedPicture picture ([] { return Decode (loadAnimation); });
    return picture;
}

// The other pictures of the skin, by name; an entry stays (empty) once made, so a
// reference to it stays valid.
class SharedPictures
{
public:
    SharedPicture& Of (const std::string& key, std::function<juce::Image()> make)
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Entries are never erased and each SharedPicture lives behind a unique_ptr, so the
        // returned reference stays valid through later insertions.
        auto& entry = pictures[key];
        if (entry == nullptr)
            entry = std::make_unique<SharedPicture> (std::move (make));
        return *entry;
    }

    void ReleaseUnused()
    {
        const std::lock_guard<std::mutex> guard (lock);
        for (auto& [key, picture] : pictures)
            picture->ReleaseIfUnused();
    }

private:
    std::mutex lock;
    std::map<std::string, std::unique_ptr<SharedPicture>> pictures;
};

SharedPictures& TheSharedPictures()
{
    static SharedPictures pictures;
    return pictures;
}
} // namespace

Resource Find (const std::string& name)
{
    Resource resource;
    resource.data = BinaryData::getNamedResource (name.c_str(), resource.size);
    // On a miss the size is forced to zero, so callers may test either field.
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

juce::Image Shared (const std::string& resourceName)
{
    return TheSharedPictures().Of (resourceName, [resourceName] { return Decode (resourceName); }).Get();
}

juce::Image SharedCopy (const std::string& resourceName)
{
    // The separate key keeps one copy with pixels of its own, shared by all SharedCopy callers but
    // apart from the Shared picture.
    return TheSharedPictures()
        .Of ("copy of " + resourceName, [resourceName] { return Shared (resourceName).createCopy(); })
        .Get();
}

void ReleaseUnusedShared() { TheSharedPictures().ReleaseUnused(); }

// The knob strip and load animation have fixed holders outside the map, reached without a name
// lookup.
juce::Image SharedKnobStrip() { return SharedKnobStripPicture().Get(); }
void ReleaseKnobStripIfUnused() { SharedKnobStripPicture().ReleaseIfUnused(); }
int KnobStripDecodeCount() noexcept { return SharedKnobStripPicture().DecodeCount(); }

juce::Image SharedLoadAnimation() { return SharedLoadAnimationPicture().Get(); }
juce::Image LoadAnimationIfDecoded() { return SharedLoadAnimationPicture().IfDecoded(); }
void ReleaseLoadAnimationIfUnused() { SharedLoadAnimationPicture().ReleaseIfUnused(); }
int LoadAnimationDecodeCount() noexcept { return SharedLoadAnimationPicture().DecodeCount(); }
} // namespace SkinPictures
