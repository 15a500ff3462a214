#include "editor/Modi.h"

#include "editor/Scale.h"

Modi::Modi() = default;

Modi::~Modi() = default;

void Modi::SetImage (const juce::Image& newImage) { image.Set (newImage); }

void Modi::paint (juce::Graphics& g)
{
    const auto current = image.Get();

    if (current.isNull())
        return;

    g.drawImage (current, 0, 0, ScaledLength (154.0f, scale), ScaledLength (15.0f, scale), 0, 0, current.getWidth(),
                 current.getHeight());
}
