#pragma once

#include <JuceHeader.h>

// A picture drawn whole into a box of another size. The editor repaints on every frame, and
// resampling a large skin picture each time costs far more than copying it: the picture is
// scaled once for each picture and size and then only copied. Message thread only.
class ScaledPicture
{
public:
    void Draw (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> box);

private:
    juce::Image source, scaled;
};
