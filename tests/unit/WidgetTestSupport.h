#pragma once

#include <JuceHeader.h>

#include <cstdlib>
#include <functional>
#include <ostream>

// Helpers shared by the widget tests: pictures with known content, headless
// rendering of a component into an image, and synthesised mouse events.
// Readable failure messages for the framework's types.
namespace juce
{
inline void PrintTo (const Rectangle<int>& rectangle, std::ostream* stream) { *stream << rectangle.toString(); }

inline void PrintTo (const Colour& colour, std::ostream* stream) { *stream << colour.toDisplayString (true); }
} // namespace juce

namespace WidgetTestSupport
{
inline juce::Image FilledImage (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, false);
    image.clear (image.getBounds(), colour);
    return image;
}

// Left half one colour, right half another: shows whether the whole picture
// was drawn or only a part of it.
inline juce::Image SplitImage (int width, int height, juce::Colour left, juce::Colour right)
{
    auto image = FilledImage (width, height, left);
    image.clear ({ width / 2, 0, width - width / 2, height }, right);
    return image;
}

inline juce::Image Render (juce::Component& component, int width, int height)
{
    juce::Image output (juce::Image::ARGB, width, height, true);
    juce::Graphics g (output);
    component.paintEntireComponent (g, false);
    return output;
}

inline juce::Image Render (juce::Component& component)
{
    return Render (component, component.getWidth(), component.getHeight());
}

// Paints the component as a child of a width x height parent, so its own bounds
// clip it the way the editor's do.
inline juce::Image RenderInParent (juce::Component& component, int width, int height)
{
    juce::Component parent;
    parent.setBounds (0, 0, width, height);
    parent.addAndMakeVisible (component);
    auto output = Render (parent);
    parent.removeChildComponent (&component);
    return output;
}

inline juce::Image RenderWith (int width, int height, const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image output (juce::Image::ARGB, width, height, true);
    juce::Graphics g (output);
    draw (g);
    return output;
}

// The smallest rectangle holding every pixel that is not fully transparent.
inline juce::Rectangle<int> PaintedBounds (const juce::Image& image)
{
    juce::Rectangle<int> bounds;
    bool found = false;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (pixels.getPixelColour (x, y).getAlpha() != 0)
            {
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                bounds = found ? bounds.getUnion (pixel) : pixel;
                found = true;
            }

    return bounds;
}

inline bool IsBlank (const juce::Image& image) { return PaintedBounds (image).isEmpty(); }

inline bool Near (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    return std::abs (actual.getRed() - expected.getRed()) <= tolerance &&
           std::abs (actual.getGreen() - expected.getGreen()) <= tolerance &&
           std::abs (actual.getBlue() - expected.getBlue()) <= tolerance &&
           std::abs (actual.getAlpha() - expected.getAlpha()) <= tolerance;
}

inline juce::MouseEvent MouseEventFor (juce::Component& target,
                                       juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> position (1.0f, 1.0f);

    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now, position, now, 1, false);
}
} // namespace WidgetTestSupport
