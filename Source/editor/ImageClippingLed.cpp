/*
 * Paints the LED image whole into a 16 by 10 area scaled by the current scale. With a null image
 * it paints nothing.
 */
#include "editor/ImageClippingLed.h"

#include "editor/Scale.h"

ImageClippingLed::ImageClippingLed (const juce::Image& ledImage) : image (ledImage) {}

ImageClippingLed::~ImageClippingLed() = default;

void ImageClippingLed::paint (juce::Graphics& g)
{
    if (image.isNull())
        return;

    g.drawImage (image, 0, 0, ScaledLength (16.0f, scale), ScaledLength (10.0f, scale), 0, 0, image.getWidth(),
                 image.getHeight());
}
