#include "presets/PresetPictures.h"

#include <utility>

#include "editor/SkinPictures.h"

PresetPictures::PresetPictures (std::function<void()> whenReady) : onReady (std::move (whenReady))
{
    if (! decoder.Start ([this] { Decode(); }))
        Decode(); // no thread to be had: slower, but the page still gets its pictures
}

PresetPictures::~PresetPictures()
{
    decoder.Join();

    // The process keeps the shared background only while some page holds it.
    {
        const std::lock_guard<std::mutex> guard (lock);
        background = {};
    }
    SkinPictures::ReleaseUnusedShared();
}

void PresetPictures::Decode()
{
    // Decoded it takes 12 MiB, and every window has a preset page: they share one decode.
    auto decodedBackground = SkinPictures::Shared (SkinPictures::presetBackground);
    auto decodedIcon = SkinPictures::Decode (SkinPictures::folderIcon);

    if (decodedIcon.isValid())
        decodedIcon = decodedIcon.rescaled (iconSize, iconSize, juce::Graphics::highResamplingQuality);

    {
        const std::lock_guard<std::mutex> guard (lock);
        background = std::move (decodedBackground);
        folderIcon = std::move (decodedIcon);
    }

    if (onReady)
        onReady();
}

juce::Image PresetPictures::GetBackground() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return background;
}

juce::Image PresetPictures::GetFolderIcon() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return folderIcon;
}
