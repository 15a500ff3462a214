/*
 * Draws the most recently handed-over image at its base size times the current scale. SetImage may
 * be called from another thread, so paint takes its own copy under the lock before drawing.
 */
#include "editor/FixedSizePicture.h"

#include "editor/Scale.h"

FixedSizePicture::FixedSizePicture (float width, float height) : baseWidth (width), baseHeight (height) {}

FixedSizePicture::~FixedSizePicture() = default;

void FixedSizePicture::SetImage (const juce::Image& newImage) { image.Set (newImage); }

void FixedSizePicture::paint (juce::Graphics& g)
{
    const auto current = image.Get();

    scaled.Draw (g, current, { ScaledLength (baseWidth, scale), ScaledLength (baseHeight, scale) });
}
