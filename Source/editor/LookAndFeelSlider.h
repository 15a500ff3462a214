#pragma once

#include <JuceHeader.h>

#include "editor/LockedValue.h"

// Draws a rotary slider as one frame of a vertical film strip: the frame that
// matches the slider's value, scaled into the slider. Everything else is the
// framework's LookAndFeel_V4.
class LookAndFeelSlider : public juce::LookAndFeel_V4
{
public:
    // Drawing uses the frame count given to SetImage; the one given here only
    // documents what the creator will hand over.
    explicit LookAndFeelSlider (int frames);
    ~LookAndFeelSlider() override;

    // Frames are stacked from top to bottom, each image height / frames rows tall.
    void SetImage (const juce::Image& image, int frames);

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    // The frame that shows value within [min, max]: linear, truncated, and
    // always a valid index (0 when the range is empty or the value not finite).
    static int FrameIndex (float value, float min, float max, int frameCount) noexcept;

private:
    struct FilmStrip
    {
        juce::Image image;
        int frameCount = 0;
        int frameWidth = 0;
        int frameHeight = 0;
    };

    // The image loader may hand the strip over from its own thread; image and
    // geometry change together so a paint never sees a strip with the wrong
    // frame height.
    LockedValue<FilmStrip> strip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeelSlider)
};
