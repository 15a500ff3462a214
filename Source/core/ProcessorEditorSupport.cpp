// What the processor does for its editor: it keeps the knobs' looks beyond the editor's
// life, sends the editor's device requests without holding up the message thread and
// owns the editor's device search, which may outlive the editor.

#include "core/QuellmarindovastrelProcessor.h"

#include "core/Conversions.h"
#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
#include "device/TCPIP.h"
#include "editor/Knob.h"
#include "editor/LookAndFeelSlider.h"

namespace
{
constexpr int firstModeKnob = 2;
constexpr int secondModeKnob = 19;
} // namespace

void QuellmarindovastrelProcessor::AdoptKnobLookAndFeels (std::unique_ptr<LookAndFeelSlider> knobLookAndFeel,
                                                          std::unique_ptr<LookAndFeelSlider> modeKnobLookAndFeel)
{
    jassert (OnMessageThread());

    for (int i = 0; i < globalSettings->GetKnobCount() && i < knobTotal; ++i)
    {
        if (knobs[static_cast<size_t> (i)] == nullptr)
            continue;
        const bool modeKnob = i == firstModeKnob || i == secondModeKnob;
        knobs[static_cast<size_t> (i)]->setLookAndFeel (modeKnob ? modeKnobLookAndFeel.get() : knobLookAndFeel.get());
    }

    // The knobs have let go of the earlier looks, so these may go now.
    knobLook = std::move (knobLookAndFeel);
    modeKnobLook = std::move (modeKnobLookAndFeel);
}

void QuellmarindovastrelProcessor::RequestMeterFace (int face) { meterFaceRequests.Request (deviceJobs, face); }

void QuellmarindovastrelProcessor::SendMeterFace (int face) { tcpip->GetSite ("/knob?6/" + IntToString (face), true); }

bool QuellmarindovastrelProcessor::Quitting() const noexcept { return globalData->pleaseExit.load(); }

bool QuellmarindovastrelProcessor::RequestDeviceInfoReply (std::function<void (const std::string& reply)> onReply)
{
    return deviceJobs.Post (DeviceJobs::Kind::deviceMac,
                            [this, deliver = std::move (onReply)]
                            {
                                std::string reply;
                                if (globalData->pleaseExit.load() ||
                                    tcpip->GetSite ("/dinfo", true, &reply) != TCPIP::success)
                                    return;

                                // The receiver checks on the message thread that it is still there.
                                juce::MessageManager::callAsync ([deliver, reply] { deliver (reply); });
                            });
}

bool QuellmarindovastrelProcessor::StartEditorSearch (std::function<void()> search)
{
    return ownSearchWorker.Start (std::move (search));
}
