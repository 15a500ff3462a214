/*
 * Keeps the frame picture behind a lock and paints it stretched over the component.
 */
#include "editor/Rahmen.h"

Rahmen::Rahmen (GlobalData* data) : globalData (data) {}

Rahmen::~Rahmen() = default;

void Rahmen::SetImage (const juce::Image& newImage) { image.Set (newImage); }

void Rahmen::paint (juce::Graphics& g) { scaled.Draw (g, image.Get(), getLocalBounds()); }
