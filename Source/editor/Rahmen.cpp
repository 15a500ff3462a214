#include "editor/Rahmen.h"

Rahmen::Rahmen (GlobalData* data) : globalData (data) {}

Rahmen::~Rahmen() = default;

void Rahmen::SetImage (const juce::Image& newImage) { image.Set (newImage); }

void Rahmen::paint (juce::Graphics& g)
{
    const auto current = image.Get();

    if (current.isNull())
        return;

    g.drawImage (current, 0, 0, getWidth(), getHeight(), 0, 0, current.getWidth(), current.getHeight());
}
