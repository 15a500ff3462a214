#include "editor/MeterImages.h"

#include "editor/Scale.h"

MeterImages::MeterImages() = default;

MeterImages::~MeterImages() = default;

void MeterImages::SetImage (const juce::Image& newImage) { image.Set (newImage); }

void MeterImages::paint (juce::Graphics& g)
{
    const auto current = image.Get();

    if (current.isNull())
        return;

    g.drawImage (current, 0, 0, ScaledLength (154.0f, scale), ScaledLength (89.0f, scale), 0, 0, current.getWidth(),
                 current.getHeight());
}
