// The editor timer: it turns the flags and values that the processor, the device link and
// the other windows leave in GlobalData into what the window shows.

#include "editor/QuellmarindovastrelEditor.h"

#include <cmath>
#include <limits>
#include <utility>

#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
#include "core/QuellmarindovastrelProcessor.h"
#include "editor/AddressTexts.h"
#include "editor/EditorMeter.h"
#include "editor/EditorPages.h"
#include "editor/ImageClippingLed.h"
#include "editor/Knob.h"
#include "editor/ManuelOverWriteBtn.h"
#include "editor/MeterNadel.h"
#include "editor/MeterNadelSchatten.h"
#include "editor/Modi.h"
#include "editor/Rahmen.h"

namespace
{
constexpr int modeKnob = 2;
constexpr int meterKnob = 8;
constexpr int mirroredModeKnob = 19;
constexpr int needleKnob = 35;
constexpr int clipValueIndex = 20;
constexpr int lastSentKnob = 16;
constexpr int lastDualMonoKnob = 19;
// The mode in which the device shows its address: the needles stay still.
constexpr double addressModeKnobValue = 11.0;
constexpr float loadAnimationStep = 0.008f;

// A clip value that no int holds lights nothing.
int ClipBits (float value)
{
    if (! std::isfinite (value) || std::abs (value) >= static_cast<float> (std::numeric_limits<int>::max()))
        return 0;
    return static_cast<int> (value);
}
} // namespace

void QuellmarindovastrelEditor::timerCallback()
{
    // Without the display's refresh (wine) nothing repainted would reach the screen: this
    // tick's changes, and what the other windows changed, are drawn once the tick is done.
    if (! displayRefresh.TakeRefreshSeen())
        meterShown.RequestAll();

    if (TakeFullRepaint())
        repaint();

    if (GlobalData::Take (globalData->pageChangeRequest))
        SetPage (globalData->editorPage.load());

    if (imagesLoading.load())
        return;

    if (GlobalData::Take (globalData->layoutRefreshRequest))
        repaint();

    if (globalData->TakeFpsChanged())
    {
        stopTimer();
        startTimer (globalData->frameIntervalMs.load());
    }

    if (GlobalData::Take (globalData->sizeChanged))
        resized();

    ShowRequestedAlerts();

    SendMeter();

    if (GlobalData::Take (globalData->modeChanged))
        ApplyModeNames();

    switch (page.load())
    {
        case EditorPages::connecting:
            ConnectingPageStep();
            break;
        case EditorPages::stereo:
            StereoPageStep();
            break;
        case EditorPages::dualMono:
            DualMonoPageStep();
            break;
        default:
            break;
    }

    // The meter is drawn now, not a refresh interval or two later; the rest of what changed
    // waits for the framework's next refresh.
    if (std::exchange (meterMoved, false))
        meterShown.Request();
}

bool QuellmarindovastrelEditor::TakeFullRepaint()
{
    // Knobs, needles, LEDs, markers and labels repaint themselves when they change. The
    // whole window is drawn again only when paint has more to do: while the skin arrives,
    // after a skipped paint, and when the page, the mode, the meter face, the size or the
    // shown address changed. Drawing the unchanged window on every frame cost a good share
    // of a core for each open window.
    const PaintedView now { page.load(), globalData->deviceMode.load(), globalData->meterFace.load(),
                            globalData->guiSize.load(), globalData->GetDeviceIp() };
    const bool full = imagesLoading.load() || paintSkipped || pageChanged.load() || ! (now == paintedView);
    paintedView = now;
    paintSkipped = false;
    return full;
}

void QuellmarindovastrelEditor::SendMeter()
{
    if (! GlobalData::Take (globalData->meterFaceChanged))
        return;

    pluginProcessor.RequestMeterFace (globalData->meterFace.load());
    pageChanged = true;
    repaint();
}

void QuellmarindovastrelEditor::ReadDeviceMac()
{
    if (! GlobalData::Take (globalData->deviceViewRefreshRequest))
        return;

    // The device answers on the device-jobs worker; the labels change here once the reply
    // is in, unless this editor has gone by then.
    const bool posted = pluginProcessor.RequestDeviceInfoReply (
        [editor = self] (const std::string& reply)
        {
            if (auto* target = editor.getComponent(); target != nullptr && ! target->IsClosing())
                target->ShowMacPairs (reply);
        });

    // An earlier read is still on its way: ask again on a later tick.
    if (! posted && ! globalData->pleaseExit.load())
        globalData->deviceViewRefreshRequest = true;
}

void QuellmarindovastrelEditor::ShowMacPairs (const std::string& dinfoReply)
{
    // A reply without a whole address leaves the labels as they are.
    const auto pairs = AddressTexts::MacPairs (dinfoReply);
    if (! pairs)
        return;

    for (size_t k = 0; k < pairs->size(); ++k)
    {
        macPairLabelsLeft[k]->setText ((*pairs)[k], juce::dontSendNotification);
        macPairLabelsRight[k]->setText ((*pairs)[k], juce::dontSendNotification);
    }
}

void QuellmarindovastrelEditor::ApplyKnobResolution()
{
    if (! GlobalData::Take (globalData->knobResolutionChanged))
        return;

    const float interval = globalData->knobResolution.load() / 10000.0f;
    for (int i = 0; i < globalSettings->GetKnobCount(); ++i)
        if (auto* knob = KnobAt (i); knob != nullptr && i != modeKnob && i != mirroredModeKnob)
            knob->setRange (0.0, 1.0, interval);
}

void QuellmarindovastrelEditor::ApplyModeNames()
{
    const int mode = globalData->deviceMode.load();
    for (int n = 1; n < EditorPages::modeNameSlots - 1; ++n)
    {
        auto& left = *modeNamesLeft[static_cast<size_t> (n)];
        auto& right = *modeNamesRight[static_cast<size_t> (n)];
        if (n == mode)
        {
            left.setVisible (true);
            if (globalData->dualMono.load())
                right.setVisible (true);
        }
        else
        {
            right.setVisible (false);
            left.setVisible (false);
        }
    }
}

//==============================================================================
void QuellmarindovastrelEditor::ConnectingPageStep()
{
    AdvanceLoadAnimation();

    if (globalData->deviceSearchPending.load())
        return;

    if (globalData->deviceConnected.load())
    {
        SetPage (EditorPages::stereo);
        return;
    }

    // Like SetPage, but the address entry also wants a fresh layout.
    globalData->editorPage = EditorPages::addressEntry;
    page = EditorPages::addressEntry;
    pageChanged = true;
    globalData->layoutRefreshRequest = true;
}

void QuellmarindovastrelEditor::AdvanceLoadAnimation()
{
    if (loadAnimationValue >= 1.0f || loadAnimationValue < 0.0f)
        loadAnimationValue = 0.0f;
    loadAnimationValue += loadAnimationStep;
    loadAnimationKnob->setValue (loadAnimationValue, juce::sendNotificationAsync);
}

void QuellmarindovastrelEditor::SwitchDualMonoOn (bool copyModeKnob)
{
    globalData->dualMono = true;
    globalData->dualMonoOnRequest = true;

    if (copyModeKnob)
        if (auto* left = KnobAt (modeKnob), *right = KnobAt (mirroredModeKnob); left != nullptr && right != nullptr)
        {
            right->setValue (left->getValue(), juce::sendNotificationAsync);
            right->repaint();
        }

    SetPage (EditorPages::dualMono);
    resized();
    repaint();
}

void QuellmarindovastrelEditor::SwitchDualMonoOff()
{
    SetPage (EditorPages::stereo);
    globalData->dualMono = false;
    globalData->dualMonoOffRequest = true;
    resized();
    repaint();
}

void QuellmarindovastrelEditor::StereoPageStep()
{
    // Dual mono may also have been switched on while this editor showed another page.
    if (GlobalData::Take (globalData->dualMonoOnEditorRequest) || globalData->dualMono.load())
        SwitchDualMonoOn (true);

    if (GlobalData::Take (globalData->dualMonoOffEditorRequest))
        SwitchDualMonoOff();

    dualMonoButton->setVisible (true);
    stereoButton->setVisible (false);

    ReadDeviceMac();
    ApplyKnobResolution();
    SendMeter();

    TakeKnobUpdate (needleKnob);
    const float needleValue = globalData->knobValue[needleKnob].load();
    if (auto* knob = KnobAt (needleKnob))
        knob->setValue (needleValue, juce::dontSendNotification);
    TurnNeedle (*needleLeft, needleValue);
    TurnNeedle (*needleShadowLeft, needleValue);

    for (int i = 0; i <= lastSentKnob; ++i)
    {
        const bool update = TakeKnobUpdate (i);
        if (auto* knob = KnobAt (i); knob != nullptr && (update || i == meterKnob))
            knob->setValue (globalData->knobValue[static_cast<size_t> (i)].load(), juce::dontSendNotification);
    }
    UpdateMarkers();

    ApplyClipLeds (false);
}

void QuellmarindovastrelEditor::DualMonoPageStep()
{
    ReadDeviceMac();
    ApplyKnobResolution();
    SendMeter();

    dualMonoButton->setVisible (false);
    stereoButton->setVisible (true);

    if (GlobalData::Take (globalData->dualMonoOnEditorRequest))
        SwitchDualMonoOn (false);

    if (GlobalData::Take (globalData->dualMonoOffEditorRequest))
        SwitchDualMonoOff();

    auto* leftMode = KnobAt (modeKnob);
    if (auto* rightMode = KnobAt (mirroredModeKnob); rightMode != nullptr && leftMode != nullptr)
    {
        modeKnobValue = static_cast<float> (rightMode->getValue());
        if (modeKnobValue != lastModeKnobValue)
        {
            leftMode->setValue (modeKnobValue, juce::sendNotificationAsync);
            lastModeKnobValue = modeKnobValue;
        }
    }

    // Read afresh at each use: knob 2 may take the host's value within this tick.
    const auto addressShown = [leftMode]
    { return leftMode != nullptr && leftMode->getValue() == addressModeKnobValue; };

    if (TakeKnobUpdate (needleKnob))
    {
        const float needleValue = globalData->knobValue[needleKnob].load();
        if (auto* knob = KnobAt (needleKnob))
            knob->setValue (needleValue, juce::dontSendNotification);
        if (! addressShown())
        {
            TurnNeedle (*needleLeft, needleValue);
            TurnNeedle (*needleShadowLeft, needleValue);
        }
    }

    for (int i = 0; i <= lastDualMonoKnob; ++i)
    {
        if (! TakeKnobUpdate (i))
            continue;

        const float value = globalData->knobValue[static_cast<size_t> (i)].load();

        if (i == mirroredModeKnob)
        {
            // Knob 19's value slot carries the right needle.
            if (! addressShown())
            {
                TurnNeedle (*needleRight, value);
                TurnNeedle (*needleShadowRight, value);
            }
            continue;
        }

        if (auto* knob = KnobAt (i))
            knob->setValue (value, juce::dontSendNotification);

        if (i == meterKnob)
        {
            if (addressShown())
                needleLeft->setVisible (false);
            else
            {
                TurnNeedle (*needleLeft, value);
                TurnNeedle (*needleShadowLeft, value);
            }
        }
    }
    UpdateMarkers();

    ApplyClipLeds (true);
}

//==============================================================================
bool QuellmarindovastrelEditor::TakeKnobUpdate (int index)
{
    // All three flags are cleared whenever they are read, whether the knob moves or not.
    const auto take = [this] (int flag)
    {
        return flag >= 0 && flag < GlobalData::knobChangedCount &&
               GlobalData::Take (globalData->knobChanged[static_cast<size_t> (flag)]);
    };

    const bool changed = take (index);
    const bool heldBySend = take (index + 20);
    const bool heldByDevice = take (index + 40);

    // The user's hand wins over the host.
    auto* knob = KnobAt (index);
    const bool dragging = knob != nullptr && knob->IsDragging();

    return changed && ! heldBySend && ! heldByDevice && ! dragging;
}

void QuellmarindovastrelEditor::UpdateMarkers()
{
    for (int i = 0; i <= lastSentKnob; ++i)
        if (auto& marker = overwriteMarkers[static_cast<size_t> (i)])
            marker->setVisible (globalData->manualOverwriteFlags[static_cast<size_t> (i)].load());
}

void QuellmarindovastrelEditor::TurnNeedle (juce::Component& needle, float value)
{
    const auto turn = EditorMeter::NeedleTransform (value, needle.getBounds(), Scale());
    if (turn == needle.getTransform())
        return;
    needle.setTransform (turn);
    meterMoved = true;
}

void QuellmarindovastrelEditor::ApplyClipLeds (bool dualMonoPage)
{
    const int clip = ClipBits (globalData->knobValue[clipValueIndex].load());
    const auto shifts = dualMonoPage ? EditorMeter::dualMonoShifts : EditorMeter::stereoShifts;

    struct Pair
    {
        Slots<ImageClippingLed, 2>& leds;
        int shift;
    };
    // In the order of the LED numbers of EditorMeter; the stereo page drives row 1 only.
    const Pair pairs[] = { { inLedsLeft, shifts.inTop },
                           { outLedsLeft, shifts.outTop },
                           { inLedsRight, shifts.inBottom },
                           { outLedsRight, shifts.outBottom } };
    const int pairCount = dualMonoPage ? 4 : 2;

    for (int p = 0; p < pairCount; ++p)
    {
        const auto& pair = pairs[p];
        const auto lit = EditorMeter::LedsFor (clip, pair.shift);
        ApplyLed (*pair.leds[0], EditorMeter::ClipLedIndex (p, false), lit.amber, ! dualMonoPage);
        ApplyLed (*pair.leds[1], EditorMeter::ClipLedIndex (p, true), lit.red, ! dualMonoPage);
    }
}

void QuellmarindovastrelEditor::ApplyLed (ImageClippingLed& led, int index, bool lit, bool restack)
{
    if (! clipLeds.Changes (index, lit))
        return;

    led.setVisible (lit);
    meterMoved = true;

    if (lit && restack)
    {
        led.toFront (false);
        led.toBehind (overlayFrameTop.get());
    }
}
