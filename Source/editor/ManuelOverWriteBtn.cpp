#include "editor/ManuelOverWriteBtn.h"

#include "editor/Scale.h"

ManuelOverWriteBtn::ManuelOverWriteBtn (int knobId) : id (knobId) {}

ManuelOverWriteBtn::~ManuelOverWriteBtn() = default;

void ManuelOverWriteBtn::paint (juce::Graphics& g)
{
    const int side = ScaledLength (8.0f, scale);

    // An outline thicker than half the side covers the whole square: the marker
    // shows as a filled square.
    g.setColour (juce::Colour (0xffff0000));
    g.drawRect (0, 0, side, side, 50);
}
