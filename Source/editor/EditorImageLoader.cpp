// The image loader: the "Async images Thread" decodes the bulk of the skin, and the
// message thread puts each picture in place, in the loader's order. Nothing the worker
// does touches a component, a look-and-feel or a knob.

#include "editor/QuellmarindovastrelEditor.h"

#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
#include "core/QuellmarindovastrelProcessor.h"
#include "core/WriteLog.h"
#include "dialogs/CallHome.h"
#include "editor/EditorPages.h"
#include "editor/Knob.h"
#include "editor/LookAndFeelSlider.h"
#include "editor/MeterImages.h"
#include "editor/Modi.h"
#include "editor/Rahmen.h"
#include "editor/SkinPictures.h"

namespace
{
constexpr int needleKnob = 35;
constexpr int meterFaceSlotCount = 23;
constexpr int modeNameSlotCount = 12;

int FrameCount (const juce::Image& strip) { return strip.getWidth() > 0 ? strip.getHeight() / strip.getWidth() : 0; }
} // namespace

void QuellmarindovastrelEditor::asyncImages (QuellmarindovastrelEditor& editor)
{
    const auto product = editor.globalSettings->GetProductName();
    QUELL_LOG (0, "Async images Thread started", product);
    editor.LoadImages();
    QUELL_LOG (0, "Async images Thread ended", product);
}

void QuellmarindovastrelEditor::delegatorCallHome (QuellmarindovastrelEditor& editor)
{
    const auto product = editor.globalSettings->GetProductName();
    QUELL_LOG (0, "Call Home Thread started", product);
    editor.callHome->calling();
    QUELL_LOG (0, "Call Home Thread ended", product);
}

bool QuellmarindovastrelEditor::LoaderStops()
{
    if (! closing.load())
        return false;
    imagesLoading = false;
    return true;
}

void QuellmarindovastrelEditor::HandOver (std::function<void (QuellmarindovastrelEditor&)> step)
{
    // Messages keep their order, so the pictures arrive as the loader handed them over.
    juce::MessageManager::callAsync (
        [editor = self, work = std::move (step)]() mutable
        {
            if (auto* target = editor.getComponent(); target != nullptr && ! target->IsClosing())
            {
                work (*target);
                return;
            }

            // The window went first, and what this carried may be the last hold on the load
            // animation's strip, which the window let go of in vain; no later window would.
            work = nullptr;
            SkinPictures::ReleaseLoadAnimationIfUnused();
        });
}

void QuellmarindovastrelEditor::LoadImages()
{
    using Editor = QuellmarindovastrelEditor;
    const auto& decode = skinSource.decode;

    imagesLoading = true;
    // An editor closed before its loader began is not kept waiting for a whole picture.
    if (LoaderStops())
        return;

    // The load animation turns while the rest decodes.
    if (loadAnimationPending.load())
    {
        const auto animation = SkinPictures::SharedLoadAnimation();
        if (LoaderStops())
            return;
        HandOver ([animation] (Editor& e) { e.AdoptLoadAnimation (animation); });
    }

    // The knob strip, the largest picture, is decoded for an instance's first window only:
    // beside the pictures before it, rather than after them.
    if (! globalData->cachedImageValid.load())
        knobStripAhead.Start (skinSource.knobStrip);

    const auto front = decode (SkinPictures::frontPanel);
    if (LoaderStops())
        return;
    HandOver (
        [front] (Editor& e)
        {
            e.frontImage = front;
            e.frontPanelFrame->SetImage (front);
        });

    const auto frame = decode (SkinPictures::overlayFrame);
    if (LoaderStops())
        return;
    HandOver (
        [frame] (Editor& e)
        {
            e.frameImage = frame;
            e.overlayFrameTop->SetImage (frame);
        });
    if (LoaderStops())
        return;
    HandOver ([frame] (Editor& e) { e.overlayFrameBottom->SetImage (frame); });

    // Faces 1 to 21, then the address face as face 22.
    const auto faceName = [] (int n)
    {
        return n <= SkinPictures::meterFaceCount ? SkinPictures::MeterFaceName (n)
                                                 : std::string (SkinPictures::addressFace);
    };
    std::array<juce::Image, meterFaceSlotCount> faces, faceCopies;
    for (int n = 1; n < meterFaceSlotCount; ++n)
    {
        faces[static_cast<size_t> (n)] = decode (faceName (n));
        if (LoaderStops())
            return;
    }
    // The right row gets pixels of its own.
    for (int n = 1; n < meterFaceSlotCount; ++n)
    {
        const auto index = static_cast<size_t> (n);
        faceCopies[index] =
            skinSource.rightRowFace ? skinSource.rightRowFace (faceName (n)) : faces[index].createCopy();
        if (LoaderStops())
            return;
    }
    for (size_t n = 1; n < meterFaceSlotCount; ++n)
    {
        HandOver ([n, face = faces[n]] (Editor& e) { e.meterImagesLeft[n]->SetImage (face); });
        if (LoaderStops())
            return;
        HandOver ([n, face = faceCopies[n]] (Editor& e) { e.meterImagesRight[n]->SetImage (face); });
        if (LoaderStops())
            return;
    }

    std::array<juce::Image, modeNameSlotCount> names;
    for (int n = 1; n < modeNameSlotCount; ++n)
    {
        names[static_cast<size_t> (n)] = decode (SkinPictures::ModeNameName (n));
        if (LoaderStops())
            return;
    }
    for (size_t n = 1; n < modeNameSlotCount; ++n)
    {
        HandOver ([n, name = names[n]] (Editor& e) { e.modeNamesLeft[n]->SetImage (name); });
        if (LoaderStops())
            return;
        HandOver ([n, name = names[n]] (Editor& e) { e.modeNamesRight[n]->SetImage (name); });
        if (LoaderStops())
            return;
    }

    const auto modeStrip = decode (SkinPictures::modeKnobStrip);
    if (LoaderStops())
        return;

    // The strip stays with the instance for its later editors.
    juce::Image strip;
    if (! globalData->cachedImageValid.load())
    {
        strip = knobStripAhead.Take (skinSource.knobStrip);
        globalData->SetCachedImage (strip);
        globalData->cachedImageValid = true;
    }
    else
    {
        strip = globalData->GetCachedImage();
    }
    HandOver ([strip, modeStrip] (Editor& e) { e.AdoptKnobLooks (strip, modeStrip); });

    const bool faceRequested = GlobalData::Take (globalData->meterFaceChanged);
    if (LoaderStops())
        return;
    if (faceRequested)
        pluginProcessor.RequestMeterFace (globalData->meterFace.load());

    HandOver ([] (Editor& e) { e.SetUpNeedleKnob(); });
    HandOver ([] (Editor& e) { e.FinishLoading(); });
}

void QuellmarindovastrelEditor::AdoptKnobLooks (const juce::Image& strip, const juce::Image& modeStrip)
{
    knobStrip = strip;
    modeKnobStrip = modeStrip;

    auto look = std::make_unique<LookAndFeelSlider> (FrameCount (knobStrip));
    look->SetImage (knobStrip, FrameCount (knobStrip));
    auto modeLook = std::make_unique<LookAndFeelSlider> (FrameCount (modeKnobStrip));
    modeLook->SetImage (modeKnobStrip, FrameCount (modeKnobStrip));

    // The processor keeps them for the knobs, which outlive this editor.
    knobLookAndFeel = look.get();
    modeKnobLookAndFeel = modeLook.get();
    pluginProcessor.AdoptKnobLookAndFeels (std::move (look), std::move (modeLook));
}

void QuellmarindovastrelEditor::AdoptLoadAnimation (const juce::Image& strip)
{
    loadAnimationStrip = strip;
    loadAnimationLookAndFeel->SetImage (loadAnimationStrip, FrameCount (loadAnimationStrip));
    loadAnimationPending = false;
    loadAnimationKnob->repaint();
}

void QuellmarindovastrelEditor::SetUpNeedleKnob()
{
    auto* knob = KnobAt (needleKnob);
    if (knob == nullptr)
        return;

    knob->setRange (-32.0, 0.0, 0.0);
    knob->setValue (1.0, juce::sendNotificationAsync);
    knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
}

void QuellmarindovastrelEditor::FinishLoading()
{
    if (page.load() != EditorPages::keptByLoader)
        SetPage (EditorPages::connecting);
    imagesLoading = false;
}
