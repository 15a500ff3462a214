#include "core/ProcessorCompanions.h"

#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
#include "core/SafeAndLoad.h"
#include "core/WriteLog.h"
#include "device/Broadcast.h"
#include "device/MasterDeviceChecker.h"
#include "device/PluginCommunication.h"
#include "device/TCPIP.h"
#include "dialogs/InstanceWindows.h"
#include "editor/Knob.h"
#include "editor/LookAndFeelSlider.h"
#include "editor/SkinPictures.h"
#include "editor/MyImageButton.h"
#include "presets/ReplaceQuestion.h"

ProcessorCompanions::ProcessorCompanions() : instanceWindows (std::make_unique<InstanceWindows>()) {}

ProcessorCompanions::ProcessorCompanions (ProcessorCompanions&&) noexcept = default;

ProcessorCompanions::~ProcessorCompanions()
{
    passTicks.reset();
    instanceWindows.reset();

    for (auto& knob : knobs)
        if (knob != nullptr)
            knob->removeListener (knobListener.get());

    // A record whose parts moved on releases nothing.
    if (globalSettings == nullptr)
        return;

    const auto module = globalSettings->GetProductName();

    // The checker joins its scan, which uses the broadcaster until it ends.
    masterDeviceChecker.reset();

    WriteLog (0, "Delete broadcaster", __FILE__, __LINE__, module);
    broadcast.reset();
    WriteLog (0, "Delete the broadcaster is done", __FILE__, __LINE__, module);

    pluginCommunication.reset();
    imageButton2.reset();
    imageButton1.reset();

    for (auto& knob : knobs)
        knob.reset();

    modeKnobLook.reset();
    knobLook.reset();
    knobListener.reset();
    replaceQuestion.reset();
    tcpip.reset();
    safeAndLoad.reset();
    globalData.reset();
    // The instance's hold on the shared knob strip went with its record.
    SkinPictures::ReleaseKnobStripIfUnused();

    // Everything above borrowed the product record.
    WriteLog (0, "Delete globalSettings", __FILE__, __LINE__, module);
    globalSettings.reset();
    WriteLog (0, "Delete globalSettings is done", __FILE__, __LINE__, module);
}
