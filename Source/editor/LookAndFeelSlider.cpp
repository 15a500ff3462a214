/*
 * Turns a slider's value into one frame of a vertically stacked film strip. SetImage derives the
 * frame geometry once and stores it together with the image under one lock. FrameIndex maps the
 * value to a frame. drawRotarySlider copies the strip, skips drawing when its geometry is empty,
 * and scales the chosen frame into the slider's bounds.
 */
#include "editor/LookAndFeelSlider.h"

#include <cmath>

LookAndFeelSlider::LookAndFeelSlider (int) {}

LookAndFeelSlider::~LookAndFeelSlider() = default;

void LookAndFeelSlider::SetImage (const juce::Image& image, int frames)
{
    FilmStrip newStrip;
    newStrip.image = image;

    // A count below 1 would divide by zero; such a strip draws nothing.
    if (image.isValid() && frames > 0)
    {
        // Example: an image 100 wide and 500 tall with frames 5 gives frames 100 wide and 100
        // tall.
        newStrip.frameCount = frames;
        newStrip.frameWidth = image.getWidth();
        // Integer division: if the image has fewer rows than frames, the height is 0 and
        // drawRotarySlider draws nothing.
        newStrip.frameHeight = image.getHeight() / frames;
    }

    strip.Set (std::move (newStrip));
}

int LookAndFeelSlider::FrameIndex (float value, float min, float max, int frameCount) noexcept
{
    if (frameCount <= 1 || ! std::isfinite (value) || ! std::isfinite (min) || ! std::isfinite (max) || max == min)
        return 0;

    const float lastFrame = static_cast<float> (frameCount - 1);
    const float position = (value - min) / (max - min) * lastFrame;

    // Finite inputs can still overflow: if value - min and max - min both overflow to infinity,
    // their quotient is NaN.
    if (std::isnan (position))
        return 0;

    // Example: with frameCount 5, min 0 and max 1, a value of 0.6 gives position 2.4, which
    // truncates to frame 2. A value of 1.2 gives 4.8, which is clamped to frame 4.
    return static_cast<int> (juce::jlimit (0.0f, lastFrame, position));
}

void LookAndFeelSlider::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float, float, float,
                                          juce::Slider& slider)
{
    const auto current = strip.Get();

    if (current.image.isNull() || current.frameCount <= 0 || current.frameHeight <= 0)
        return;

    const int frame = FrameIndex (static_cast<float> (slider.getValue()), static_cast<float> (slider.getMinimum()),
                                  static_cast<float> (slider.getMaximum()), current.frameCount);
    // Frame 2 of a strip with 100-row frames starts at source row 200.
    const int sourceY = static_cast<int> (static_cast<float> (frame) * static_cast<float> (current.frameHeight));

    g.drawImage (current.image, 0, 0, width, height, 0, sourceY, current.frameWidth, current.frameHeight);
}
