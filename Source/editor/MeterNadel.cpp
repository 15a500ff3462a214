/*
 * Paints the needle as a rounded bar 412 tall whose left edge and width grow with the scale. At
 * scale 1 it starts at x 2 and is 1.5 wide.
 */
#include "editor/MeterNadel.h"

MeterNadel::MeterNadel (juce::Colour needleColour) : colour (needleColour) { setSize (3, 400); }

MeterNadel::~MeterNadel() = default;

void MeterNadel::paint (juce::Graphics& g)
{
    g.setColour (colour);
    g.fillRoundedRectangle (scale + 1.0f, 4.0f, 0.75f * scale + 0.75f, 412.0f, 10.0f);
}

void MeterNadel::resized() {}

void MeterNadel::SetScale (float newScale)
{
    scale = newScale;
    resized();
}
