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

#include <algorithm>
#include <array>
#include <vector>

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

// Shows the child in the slot and hides its siblings. Each child is set once: hiding the
// shown one first would repaint it from inside paint, and so on every frame.
template <typename Children> void ShowOnly (Children& children, int slot)
{
    for (size_t k = 0; k < children.size(); ++k)
        Apply (children[k].get(), slot != 0 && static_cast<int> (k) == slot ? Show::shown : Show::hidden);
}

// Whether the children (null ones skipped) already lie next to each other in this order,
// directly below `above`, or at the top of the stack when `above` is null. Paint restacks
// only when they do not: every move repaints, and a paint that asks for the next one never
// lets the window rest.
bool StackedInOrder (const std::vector<juce::Component*>& order, juce::Component* above)
{
    std::vector<juce::Component*> stack;
    for (auto* child : order)
        if (child != nullptr)
            stack.push_back (child);
    if (above != nullptr)
        stack.push_back (above);
    if (stack.empty())
        return true;

    auto* parent = stack.front()->getParentComponent();
    if (parent == nullptr)
        return false;

    int expected = parent->getIndexOfChildComponent (stack.front());
    for (auto* child : stack)
        if (parent->getIndexOfChildComponent (child) != expected++)
            return false;
    return above != nullptr || expected == parent->getNumChildComponents();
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
    paintSkipped = paintSkip.Take (page.load(), pageChanged);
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
    // Of the two mode buttons only the one that leads to the other page shows, as the timer
    // leaves them: showing both here had the timer hide one again on every frame.
    const auto modeButtons = view.Of (Group::modeButtons);
    const bool dualMonoPage = view.IsPage (EditorPages::dualMono);
    Apply (dualMonoButton.get(), modeButtons == Show::shown && dualMonoPage ? Show::hidden : modeButtons);
    Apply (stereoButton.get(), modeButtons == Show::shown && ! dualMonoPage ? Show::hidden : modeButtons);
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
    if (view.Of (Group::leds) == Show::hidden)
        clipLeds.Forget();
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
    // Of every face and strip only the selected one shows; a page that paints none hides all.
    ShowOnly (meterImagesLeft, view.MeterFaceSlot (Row::top));
    ShowOnly (meterImagesRight, view.MeterFaceSlot (Row::bottom));
    ShowOnly (modeNamesLeft, view.ModeNameSlot (Row::top));
    ShowOnly (modeNamesRight, view.ModeNameSlot (Row::bottom));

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
    auto* face = SlotOf (top ? meterImagesLeft : meterImagesRight, globalData->GetMeter());
    auto* modeName = SlotOf (top ? modeNamesLeft : modeNamesRight, globalData->GetMode());
    auto& octetLabels = top ? addressOctetLabelsLeft : addressOctetLabelsRight;
    auto& macLabels = top ? macPairLabelsLeft : macPairLabelsRight;
    auto* addressFace = top ? addressFaceLeft.get() : addressFaceRight.get();
    const std::array<Slots<ImageClippingLed, 2>*, 2> ledPairs { top ? &inLedsLeft : &inLedsRight,
                                                                top ? &outLedsLeft : &outLedsRight };

    if (view.ShowsAddress())
        SetAddressOctetTexts (row);

    // From the bottom up, what the moves below leave directly under the overlay.
    std::vector<juce::Component*> order { face };
    if (! view.ShowsAddress())
    {
        if (modeName != nullptr)
            order.push_back (needle);
        order.push_back (modeName);
    }
    else
    {
        order.push_back (addressFace);
        for (auto& label : octetLabels)
            order.push_back (label.get());
        for (auto& label : macLabels)
            order.push_back (label.get());
    }
    for (auto* leds : ledPairs)
        for (auto& led : *leds)
            order.push_back (led.get());

    if (StackedInOrder (order, overlay))
    {
        // Over the address the needle stays above everything; the framework moves it only
        // when something else has come above it.
        if (top && view.ShowsAddress())
            needle->toFront (false);
        return;
    }

    if (top)
        needle->toFront (false);

    PutBehind (face, overlay);

    if (! view.ShowsAddress())
    {
        PutBehind (modeName, overlay);
        PutBehind (needle, modeName);
    }
    else
    {
        PutBehind (addressFace, overlay);
        for (auto& label : octetLabels)
            PutBehind (label.get(), overlay);
        for (auto& label : macLabels)
            PutBehind (label.get(), overlay);
    }

    // The clip LEDs light over the face, which was just put above them: back on top of it.
    for (auto* leds : ledPairs)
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
    std::vector<juce::Component*> order { sadFacePicture.get(), okButton.get() };
    for (auto& field : ipFields)
        order.push_back (field.get());
    const bool onTop = okButton->isAlwaysOnTop() &&
                       std::all_of (ipFields.begin(), ipFields.end(), [] (auto& f) { return f->isAlwaysOnTop(); });
    if (onTop && StackedInOrder (order, nullptr))
        return;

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
