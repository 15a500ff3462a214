/*
 * Paints the shadow as a translucent black rounded bar from the left edge, always twice the
 * needle's width. At scale 1 it is 3 wide.
 */
#include "editor/MeterNadelSchatten.h"

MeterNadelSchatten::MeterNadelSchatten() { setSize (3, 400); }

MeterNadelSchatten::~MeterNadelSchatten() = default;

void MeterNadelSchatten::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0x49000000));
    g.fillRoundedRectangle (0.0f, 4.0f, 1.5f * scale + 1.5f, 412.0f, 10.0f);
}

void MeterNadelSchatten::resized() {}

void MeterNadelSchatten::SetScale (float newScale)
{
    scale = newScale;
    resized();
}
