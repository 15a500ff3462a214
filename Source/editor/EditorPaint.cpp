// The editor's pages: which children each page shows, in which stacking order, and the
// page background.

#include "editor/QuellmarindovastrelEditor.h"

#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
#include "editor/EditorPages.h"
#include "editor/ImageClippingLed.h"
#include "editor/Knob.h"
#include "editor/ManuelOverWriteBtn.h"
#include "editor/MeterImages.h"
#include "editor/MeterNadel.h"
#include "editor/MeterNadelSchatten.h"
#include "editor/Modi.h"
#include "editor/MyImageButton.h"
#include "editor/Rahmen.h"
#include "presets/PresetMain.h"

using EditorPages::Group;
using EditorPages::PageView;
using EditorPages::Show;

namespace
{
void Apply (juce::Component* child, Show show)
{
    if (child == nullptr || show == Show::unchanged)
        return;
    child->setVisible (show == Show::shown);
}

template <typename Children> void ApplyAll (Children& children, Show show)
{
    for (auto& child : children)
        Apply (child.get(), show);
}

template <typename Children> juce::Component* SlotOf (Children& children, int slot)
{
    if (slot < 0 || static_cast<size_t> (slot) >= children.size())
        return nullptr;
    return children[static_cast<size_t> (slot)].get();
}

void PutBehind (juce::Component* child, juce::Component* other)
{
    if (child != nullptr && other != nullptr)
        child->toBehind (other);
}
} // namespace

void QuellmarindovastrelEditor::SetPage (int newPage)
{
    if (newPage == EditorPages::stereo)
        globalData->layoutRefreshRequest = true;
    globalData->editorPage = newPage;
    page = newPage;
    pageChanged = true;
}

void QuellmarindovastrelEditor::paint (juce::Graphics& g)
{
    const PageView view (page.load(), globalData->GetMode(), globalData->GetMeter());
    if (! view.Paints())
        return;

    // The first paint after a page change draws nothing; the timer repaints on its next tick.
    paintSkipped = EditorPages::PaintSkip::Take (page.load(), pageChanged);
    if (paintSkipped)
        return;

    if (view.FillsWhite())
        g.fillAll (juce::Colour (0xffffffff));
    else
        DrawFrontImage (g, view.FrontPanelRows());

    ApplyPageView (view);
    DrawFrontImage (g, view.FrontPanelRows());
}

void QuellmarindovastrelEditor::DrawFrontImage (juce::Graphics& g, int rows)
{
    const EditorLayout layout (*globalSettings, Scale(), page.load());
    for (int row = 0; row < rows; ++row)
        scaledFrontImage.Draw (g, frontImage, layout.OverlayFrame (row == 0 ? Row::top : Row::bottom));
}

void QuellmarindovastrelEditor::ApplyPageView (const PageView& view)
{
    Apply (presetsButton.get(), view.Of (Group::presetsButton));
    Apply (homeButton.get(), view.Of (Group::homeButton));
    Apply (dualMonoButton.get(), view.Of (Group::modeButtons));
    Apply (stereoButton.get(), view.Of (Group::modeButtons));
    Apply (okButton.get(), view.Of (Group::okButton));
    ApplyAll (ipFields, view.Of (Group::ipFields));
    for (size_t slot = 0; slot < statusLabels.size(); ++slot)
        Apply (statusLabels[slot].get(), view.StatusLabel (static_cast<int> (slot)));
    Apply (sadFacePicture.get(), view.Of (Group::sadFace));
    Apply (loadAnimationKnob.get(), view.Of (Group::loadAnimation));
    Apply (presetPage.get(), view.Of (Group::presetPage));
    Apply (frontPanelFrame.get(), view.Of (Group::frontAndTopFrames));
    Apply (overlayFrameTop.get(), view.Of (Group::frontAndTopFrames));
    Apply (overlayFrameBottom.get(), view.Of (Group::bottomFrame));
    Apply (imageButtonTop, view.Of (Group::imageButtonTop));
    Apply (imageButtonBottom, view.Of (Group::imageButtonBottom));
    ApplyKnobsAndMarkers (view);
    ForEachLed ([&view] (ImageClippingLed& led) { Apply (&led, view.Of (Group::leds)); });
    ApplyMeterAndAddress (view);

    if (view.IsPage (EditorPages::stereo) || view.IsPage (EditorPages::dualMono))
    {
        RestackFrontPanelRow (view, Row::top);
        if (view.IsPage (EditorPages::dualMono))
            RestackFrontPanelRow (view, Row::bottom);
    }
    else if (view.IsPage (EditorPages::addressEntry))
    {
        RestackAddressEntry();
    }
    else if (view.IsPage (EditorPages::presets))
    {
        if (view.ShowsAddress())
            SetAddressOctetTexts (Row::top);
        HideAllChildren();
    }
}

void QuellmarindovastrelEditor::ApplyKnobsAndMarkers (const PageView& view)
{
    for (int i = 0; i < EditorPages::shownKnobs; ++i)
        Apply (KnobAt (i), view.Knob (i));
    for (size_t slot = 0; slot < overwriteMarkers.size(); ++slot)
        Apply (overwriteMarkers[slot].get(), view.Marker (static_cast<int> (slot)));
}

void QuellmarindovastrelEditor::ApplyMeterAndAddress (const PageView& view)
{
    // Every face and strip is hidden first (a page that paints hides them all), then the
    // selected ones are shown.
    ApplyAll (meterImagesLeft, Show::hidden);
    ApplyAll (meterImagesRight, Show::hidden);
    ApplyAll (modeNamesLeft, Show::hidden);
    ApplyAll (modeNamesRight, Show::hidden);
    if (const int face = view.MeterFaceSlot (Row::top); face != 0)
        Apply (SlotOf (meterImagesLeft, face), Show::shown);
    if (const int face = view.MeterFaceSlot (Row::bottom); face != 0)
        Apply (SlotOf (meterImagesRight, face), Show::shown);
    if (const int mode = view.ModeNameSlot (Row::top); mode != 0)
        Apply (SlotOf (modeNamesLeft, mode), Show::shown);
    if (const int mode = view.ModeNameSlot (Row::bottom); mode != 0)
        Apply (SlotOf (modeNamesRight, mode), Show::shown);

    Apply (needleLeft.get(), view.Needle (Row::top));
    Apply (needleShadowLeft.get(), view.Needle (Row::top));
    Apply (needleRight.get(), view.Needle (Row::bottom));
    Apply (needleShadowRight.get(), view.NeedleShadowBottom());

    Apply (addressFaceLeft.get(), view.AddressTop());
    ApplyAll (addressOctetLabelsLeft, view.AddressTop());
    ApplyAll (macPairLabelsLeft, view.AddressTop());
    Apply (addressFaceRight.get(), view.AddressFaceBottom());
    ApplyAll (addressOctetLabelsRight, view.AddressLabelsBottom());
    ApplyAll (macPairLabelsRight, view.AddressLabelsBottom());
}

void QuellmarindovastrelEditor::RestackFrontPanelRow (const PageView& view, Row row)
{
    const bool top = row == Row::top;
    auto* overlay = top ? overlayFrameTop.get() : overlayFrameBottom.get();
    auto* needle = top ? needleLeft.get() : needleRight.get();

    if (top)
        needle->toFront (false);

    PutBehind (SlotOf (top ? meterImagesLeft : meterImagesRight, globalData->GetMeter()), overlay);

    if (! view.ShowsAddress())
    {
        auto* modeName = SlotOf (top ? modeNamesLeft : modeNamesRight, globalData->GetMode());
        PutBehind (modeName, overlay);
        PutBehind (needle, modeName);
    }
    else
    {
        SetAddressOctetTexts (row);
        PutBehind (top ? addressFaceLeft.get() : addressFaceRight.get(), overlay);
        for (auto& label : top ? addressOctetLabelsLeft : addressOctetLabelsRight)
            PutBehind (label.get(), overlay);
        for (auto& label : top ? macPairLabelsLeft : macPairLabelsRight)
            PutBehind (label.get(), overlay);
    }

    // The clip LEDs light over the face, which was just put above them: back on top of it.
    for (auto* leds : { top ? &inLedsLeft : &inLedsRight, top ? &outLedsLeft : &outLedsRight })
        for (auto& led : *leds)
            PutBehind (led.get(), overlay);
}

void QuellmarindovastrelEditor::SetAddressOctetTexts (Row row)
{
    auto& labels = row == Row::top ? addressOctetLabelsLeft : addressOctetLabelsRight;
    for (size_t i = 0; i < labels.size(); ++i)
        labels[i]->setText (juce::String (globalData->GetDisplayText (static_cast<int> (i))),
                            juce::dontSendNotification);
}

void QuellmarindovastrelEditor::RestackAddressEntry()
{
    // The address fields and "Ok" stay above every child, also one brought forward later.
    okButton->toFront (false);
    okButton->setAlwaysOnTop (true);
    for (auto& field : ipFields)
    {
        field->toFront (false);
        field->setAlwaysOnTop (true);
    }
    sadFacePicture->toFront (false);
}

void QuellmarindovastrelEditor::HideAllChildren()
{
    ApplyAll (modeNamesLeft, Show::hidden);
    ApplyAll (modeNamesRight, Show::hidden);
    ForEachLed ([] (ImageClippingLed& led) { led.setVisible (false); });

    const EditorLayout layout (*globalSettings, Scale(), page.load());
    homeButton->setBounds (layout.CornerButton());
    homeButton->toFront (false);

    dualMonoButton->setVisible (false);
    stereoButton->setVisible (false);
    needleLeft->setVisible (false);
    needleShadowLeft->setVisible (false);
    needleRight->setVisible (false);
    needleShadowRight->setVisible (false);
    presetsButton->setVisible (false);
    homeButton->setVisible (true);
    ApplyAll (ipFields, Show::hidden);
    presetPage->setVisible (true);
    ApplyAll (addressOctetLabelsLeft, Show::hidden);
    ApplyAll (macPairLabelsLeft, Show::hidden);
    Apply (imageButtonTop, Show::hidden);
    Apply (imageButtonBottom, Show::hidden);
    for (int i = 0; i <= 8; ++i)
        Apply (SlotOf (overwriteMarkers, i), Show::hidden);
    overlayFrameTop->setVisible (false);
    overlayFrameBottom->setVisible (false);
    ApplyAll (modeNamesLeft, Show::hidden);
    ApplyAll (modeNamesRight, Show::hidden);
    addressFaceLeft->setVisible (false);
    ApplyAll (meterImagesLeft, Show::hidden);
    ApplyAll (meterImagesRight, Show::hidden);
    ApplyAll (statusLabels, Show::hidden);
    for (int i = 0; i < EditorPages::shownKnobs; ++i)
        Apply (KnobAt (i), Show::hidden);
}
