// The editor's buttons.

#include "editor/QuellmarindovastrelEditor.h"

#include "core/GlobalData.h"
#include "editor/EditorPages.h"
#include "editor/Knob.h"

void QuellmarindovastrelEditor::buttonClicked (juce::Button* button)
{
    if (button == presetsButton.get())
    {
        SetPage (EditorPages::presets);
        resized();
        repaint();
    }
    else if (button == homeButton.get())
    {
        // In dual mono the timer moves on to the dual-mono page.
        SetPage (EditorPages::stereo);
        resized();
        repaint();
    }
    else if (button == stereoButton.get())
    {
        SwitchDualMonoOff();
    }
    else if (button == dualMonoButton.get())
    {
        SwitchDualMonoOn (true);
    }
}

void QuellmarindovastrelEditor::sliderValueChanged (juce::Slider*) {}
