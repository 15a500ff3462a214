#pragma once

#include <JuceHeader.h>

#include <functional>
#include <mutex>

#include "core/WorkerThread.h"

// The preset page's two pictures, the background and the folder icon, decoded on a thread
// of their own: together they take tens of milliseconds, which the message thread must not
// stand still for when the page opens. Until then, and when a picture is missing from the
// module, its getter gives a null image, which is not drawn. The destructor joins the thread.
class PresetPictures
{
public:
    // The icon is drawn 15 pixels square; it is kept at a size that still draws it sharply.
    static constexpr int iconSize = 60;

    // onReady is called on the decoding thread once both pictures are there; it must not block.
    explicit PresetPictures (std::function<void()> onReady);
    ~PresetPictures();

    juce::Image GetBackground() const;
    juce::Image GetFolderIcon() const;

private:
    void Decode();

    mutable std::mutex lock;
    juce::Image background, folderIcon;
    const std::function<void()> onReady;
    // Last: joined before the pictures and the callback go.
    WorkerThread decoder;

    JUCE_DECLARE_NON_COPYABLE (PresetPictures)
};
