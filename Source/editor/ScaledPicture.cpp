/*
 * Draws a picture stretched into a box, keeping one resampled copy until the picture or the box
 * size changes.
 */
#include "editor/ScaledPicture.h"

void ScaledPicture::Draw (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> box)
{
    if (picture.isNull() || box.isEmpty())
        return;

    // The box is compared at zero origin, so moving it only redraws the cached copy.
    if (picture != source || scaled.getBounds() != box.withZeroOrigin())
    {
        source = picture;
        scaled = juce::Image (picture.hasAlphaChannel() ? juce::Image::ARGB : juce::Image::RGB, box.getWidth(),
                              box.getHeight(), true);
        juce::Graphics canvas (scaled);
        canvas.drawImage (picture, 0, 0, box.getWidth(), box.getHeight(), 0, 0, picture.getWidth(),
                          picture.getHeight());
    }

    g.drawImageAt (scaled, box.getX(), box.getY());
}
