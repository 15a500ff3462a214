#include "editor/QuellmarindovastrelEditor.h"

#include "core/QuellmarindovastrelProcessor.h"

QuellmarindovastrelEditor::QuellmarindovastrelEditor (QuellmarindovastrelProcessor& owner,
                                                      GlobalData* data,
                                                      const GlobalSettings*,
                                                      Broadcast*,
                                                      KnobArray*,
                                                      TCPIP*,
                                                      SafeAndLoad*,
                                                      MyImageButton*,
                                                      MyImageButton*)
    : juce::AudioProcessorEditor (owner), processor (owner), globalData (data)
{
    setSize (800, 219);
}

QuellmarindovastrelEditor::~QuellmarindovastrelEditor() { processor.EditorClosed(); }

void QuellmarindovastrelEditor::paint (juce::Graphics& g) { g.fillAll (juce::Colours::black); }
