#pragma once

#include <JuceHeader.h>

#include <array>
#include <memory>

#include "core/ModuleClock.h"

class Broadcast;
class GlobalData;
class GlobalSettings;
class InstanceWindows;
class Knob;
class LookAndFeelSlider;
class MasterDeviceChecker;
class MyImageButton;
class PluginCommunication;
class ReplaceQuestion;
class SafeAndLoad;
class TCPIP;

// What a processor owns besides its workers. Sliders, buttons and timers among them must
// not go while the message thread may be calling them, and the rest is borrowed by them:
// a processor destroyed on a host thread hands the whole record to the message thread,
// whose release runs in the order of the destructor.
struct ProcessorCompanions
{
    static constexpr int knobTotal = 41;
    using KnobArray = std::array<std::unique_ptr<Knob>, knobTotal>;

    ProcessorCompanions();
    ProcessorCompanions (ProcessorCompanions&&) noexcept;
    ProcessorCompanions& operator= (ProcessorCompanions&&) = delete;
    ~ProcessorCompanions();

    // Declared first so that everything that borrows them is destroyed before them.
    std::unique_ptr<GlobalSettings> globalSettings;
    std::unique_ptr<GlobalData> globalData;
    std::unique_ptr<SafeAndLoad> safeAndLoad;
    std::unique_ptr<TCPIP> tcpip;
    std::unique_ptr<PluginCommunication> pluginCommunication;
    std::unique_ptr<Broadcast> broadcast;
    std::unique_ptr<MyImageButton> imageButton1, imageButton2;
    std::unique_ptr<MasterDeviceChecker> masterDeviceChecker;
    std::unique_ptr<ReplaceQuestion> replaceQuestion;
    std::unique_ptr<juce::Slider::Listener> knobListener;
    // The film-strip looks the latest editor made; the knobs keep drawing with them after
    // that editor has closed, so they must outlive the knobs.
    std::unique_ptr<LookAndFeelSlider> knobLook, modeKnobLook;
    KnobArray knobs;
    std::unique_ptr<ModuleClock::Subscription> passTicks;
    // The preferences and about windows the instance's menu opened; they use the record,
    // so they close before anything else goes.
    std::unique_ptr<InstanceWindows> instanceWindows;
};
