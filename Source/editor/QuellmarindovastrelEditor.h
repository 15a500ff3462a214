#pragma once

#include <JuceHeader.h>

#include <array>
#include <memory>

class Broadcast;
class GlobalData;
class GlobalSettings;
class Knob;
class MyImageButton;
class QuellmarindovastrelProcessor;
class SafeAndLoad;
class TCPIP;

// The plug-in window. Its pages, skin and timer come with the editor work; for now
// it opens at its base size and tells the processor when it closes.
class QuellmarindovastrelEditor : public juce::AudioProcessorEditor
{
public:
    using KnobArray = std::array<std::unique_ptr<Knob>, 41>;

    QuellmarindovastrelEditor (QuellmarindovastrelProcessor& processor,
                               GlobalData* globalData,
                               const GlobalSettings* globalSettings,
                               Broadcast* broadcast,
                               KnobArray* knobs,
                               TCPIP* tcpip,
                               SafeAndLoad* safeAndLoad,
                               MyImageButton* imageButton1,
                               MyImageButton* imageButton2);
    ~QuellmarindovastrelEditor() override;

    void paint (juce::Graphics& g) override;

private:
    QuellmarindovastrelProcessor& processor;
    GlobalData* globalData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuellmarindovastrelEditor)
};
