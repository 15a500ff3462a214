/*
 * Checks that a Knob keeps the id it was built with and reports dragging only between a mouse
 * press and its release, and never while disabled. The tests call its mouse handlers directly with
 * synthesised events, so no window or event loop is needed.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/Knob.h"
#include "WidgetTestSupport.h"

using namespace WidgetTestSupport;

namespace
{
// Set up the way the processor sets up a device knob.
struct DeviceKnob
{
    DeviceKnob()
    {
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.setRange (0.0, 1.0);
        knob.setBounds (0, 0, 40, 40);
    }

    Knob knob { 12 };
};
} // namespace

TEST (WidgetKnob, KeepsItsIdAndIsNotDraggingWhenCreated)
{
    Knob knob (50);

    EXPECT_EQ (knob.GetId(), 50);
    EXPECT_FALSE (knob.IsDragging());
}

TEST (WidgetKnob, IsDraggingFromMousePressUntilRelease)
{
    DeviceKnob device;
    auto& knob = device.knob;

    knob.mouseDown (MouseEventFor (knob));
    EXPECT_TRUE (knob.IsDragging());

    knob.mouseDrag (MouseEventFor (knob));
    EXPECT_TRUE (knob.IsDragging());

    knob.mouseUp (MouseEventFor (knob));
    EXPECT_FALSE (knob.IsDragging());
}

TEST (WidgetKnob, DisabledKnobDoesNotStartDragging)
{
    DeviceKnob device;
    auto& knob = device.knob;
    // A direct mouseDown call skips the framework's dispatch, which would hold clicks back from a
    // disabled component, so only the knob's own handler can refuse here.
    knob.setEnabled (false);

    knob.mouseDown (MouseEventFor (knob));

    EXPECT_FALSE (knob.IsDragging());
}
