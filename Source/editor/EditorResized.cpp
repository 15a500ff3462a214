// The editor's layout: window size, every child's place and scale, and the stacking of
// the buttons, the LEDs and the front panel.

#include "editor/QuellmarindovastrelEditor.h"

#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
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

namespace
{
// Knob 19 lies outside the 0 to 17 range that PlaceKnobsAndTables walks, so resized places it
// separately and makes it visible.
constexpr int mirroredModeKnob = 19;
constexpr int lastPlacedKnob = 17;
// Overwrite markers exist for knobs 0 to 15 only, so knobs 16 and 17 are placed without a marker.
constexpr int lastMarker = 15;
} // namespace

void QuellmarindovastrelEditor::resized()
{
    const float s = Scale();
    // When LeavesLayoutAlone holds for this scale, no child moves and the window keeps its size.
    if (EditorLayout::LeavesLayoutAlone (s))
        return;

    // The page is read once, so every child in this pass is placed for the same page even if
    // another thread changes it meanwhile.
    const EditorLayout layout (*globalSettings, s, page.load());

    // This calls resized again at once; the nested call lays out the same scale and page.
    const auto size = layout.WindowSize();
    setSize (size.x, size.y);

    loadAnimationKnob->setBounds (layout.LoadAnimation());
    sadFacePicture->SetScale (s);
    sadFacePicture->setBounds (layout.SadFace());

    if (auto* knob = KnobAt (mirroredModeKnob))
    {
        knob->setBounds (layout.Knob (mirroredModeKnob));
        knob->setVisible (true);
    }

    PlaceKnobsAndTables (layout);

    if (presetPage != nullptr)
    {
        presetPage->SetScale (s);
        // The preset page covers the whole window, and getWidth and getHeight already report the
        // size set above.
        presetPage->setBounds (0, 0, getWidth(), getHeight());
    }

    // The order matters for stacking: PlaceMeter raises the image buttons, PlaceButtons then
    // raises the corner and mode buttons above them, and PlaceLeds tucks the LEDs under the top
    // overlay frame.
    PlaceMeter (layout);
    PlaceAddressLabels (layout);
    PlaceButtons (layout);
    PlaceLeds (layout);

    frontPanelFrame->SetScale (s);
    frontPanelFrame->setBounds (layout.FrontPanel());
    // The front panel is sent back last, so every child raised or restacked above lies over it.
    frontPanelFrame->toBack();
}

void QuellmarindovastrelEditor::PlaceKnobsAndTables (const EditorLayout& layout)
{
    // Every knob index from 0 to 17 is visited, but each table is touched only where it has a slot
    // and a non-null entry at that index.
    for (int i = 0; i <= lastPlacedKnob; ++i)
    {
        const auto slot = static_cast<size_t> (i);

        if (auto* knob = KnobAt (i))
            knob->setBounds (layout.Knob (i));

        if (i <= lastMarker && overwriteMarkers[slot] != nullptr)
        {
            overwriteMarkers[slot]->SetScale (layout.Scale());
            overwriteMarkers[slot]->setBounds (layout.Marker (i));
        }

        if (slot < statusLabels.size() && statusLabels[slot] != nullptr)
            statusLabels[slot]->setBounds (layout.StatusLabel (i));

        if (slot < ipFields.size() && ipFields[slot] != nullptr)
        {
            // The typed text is set again after the font, so that it takes the new size.
            auto& field = *ipFields[slot];
            // This copy of the text is what is restored after the font change below.
            const auto text = field.getText();
            field.setText ({}, true);
            field.setBounds (layout.IpField (i));
            field.setFont (field.getFont().withHeight (layout.IpFieldFontHeight()));
            field.setText (text, true);
            field.repaint();
        }
    }
}

void QuellmarindovastrelEditor::PlaceMeter (const EditorLayout& layout)
{
    const float s = layout.Scale();

    overlayFrameTop->SetScale (s);
    overlayFrameTop->setBounds (layout.OverlayFrame (Row::top));
    overlayFrameBottom->SetScale (s);
    overlayFrameBottom->setBounds (layout.OverlayFrame (Row::bottom));

    // Slot 0 is skipped. Every face in a row gets the same box, so only the visible one shows at
    // that place; left faces go in the top row and right faces in the bottom row.
    for (size_t n = 1; n < meterImagesLeft.size(); ++n)
    {
        meterImagesLeft[n]->SetScale (s);
        meterImagesLeft[n]->setBounds (layout.MeterFace (Row::top));
        meterImagesRight[n]->SetScale (s);
        meterImagesRight[n]->setBounds (layout.MeterFace (Row::bottom));
    }

    if (addressFaceLeft != nullptr)
    {
        addressFaceLeft->SetScale (s);
        addressFaceLeft->setBounds (layout.MeterFace (Row::top));
    }
    if (addressFaceRight != nullptr)
    {
        addressFaceRight->SetScale (s);
        addressFaceRight->setBounds (layout.MeterFace (Row::bottom));
    }

    needleLeft->SetScale (s);
    needleLeft->setBounds (layout.Needle (Row::top));
    needleShadowLeft->SetScale (s);
    needleShadowLeft->setBounds (layout.NeedleShadow (Row::top));

    // Outside dual mono the right needle and its shadow keep their former bounds.
    if (layout.IsDualMono())
    {
        needleRight->SetScale (s);
        needleRight->setBounds (layout.Needle (Row::bottom));
        // Never shown, so its scale is left as it is.
        needleShadowRight->setBounds (layout.NeedleShadow (Row::bottom));
    }

    // The first and last mode-name slots are skipped, matching the range that ApplyModeNames shows
    // and hides.
    for (size_t n = 1; n < modeNamesLeft.size() - 1; ++n)
    {
        modeNamesLeft[n]->SetScale (s);
        modeNamesLeft[n]->setBounds (layout.ModeName (Row::top));
        modeNamesRight[n]->SetScale (s);
        modeNamesRight[n]->setBounds (layout.ModeName (Row::bottom));
    }

    if (imageButtonTop != nullptr)
    {
        imageButtonTop->setBounds (layout.ImageButton (Row::top));
        // Raising with true also gives the button keyboard focus, and it puts the button above the
        // faces and needles placed earlier.
        imageButtonTop->toFront (true);
    }
    if (imageButtonBottom != nullptr)
    {
        imageButtonBottom->setBounds (layout.ImageButton (Row::bottom));
        imageButtonBottom->toFront (true);
    }
}

void QuellmarindovastrelEditor::PlaceAddressLabels (const EditorLayout& layout)
{
    // One monospaced font serves every address and MAC label, and its height comes from the
    // layout.
    const juce::Font font ("Courier New", layout.DisplayLabelFontHeight(), juce::Font::plain);

    const auto place = [&] (auto& labels, Row row, bool octets)
    {
        for (size_t i = 0; i < labels.size(); ++i)
        {
            const int slot = static_cast<int> (i);
            // The flag picks the octet box or the MAC-pair box for the same row and slot.
            labels[i]->setBounds (octets ? layout.AddressOctetLabel (row, slot) : layout.MacPairLabel (row, slot));
        }
    };

    place (addressOctetLabelsLeft, Row::top, true);
    place (macPairLabelsLeft, Row::top, false);
    place (addressOctetLabelsRight, Row::bottom, true);
    place (macPairLabelsRight, Row::bottom, false);

    for (auto* labels : { &addressOctetLabelsLeft, &addressOctetLabelsRight })
        for (auto& label : *labels)
            label->setFont (font);
    for (auto* labels : { &macPairLabelsLeft, &macPairLabelsRight })
        for (auto& label : *labels)
            label->setFont (font);
}

void QuellmarindovastrelEditor::PlaceButtons (const EditorLayout& layout)
{
    // The presets and home buttons share the corner box. On the presets page, home is placed and
    // raised after presets, so it covers it.
    presetsButton->setBounds (layout.CornerButton());
    presetsButton->toFront (true);

    // "DualMono" and "Stereo" share a place; the one that applies comes to the front.
    if (layout.IsDualMono())
    {
        // Only the button placed here is moved; the other keeps its former bounds behind it.
        stereoButton->setBounds (layout.ModeButton());
        stereoButton->toFront (true);
    }
    else
    {
        dualMonoButton->setBounds (layout.ModeButton());
        dualMonoButton->toFront (false);
    }

    if (layout.IsPresets())
    {
        homeButton->setBounds (layout.CornerButton());
        homeButton->toFront (false);
    }

    // The OK button may be absent, in which case it is not placed.
    if (okButton != nullptr)
        okButton->setBounds (layout.OkButton());
}

void QuellmarindovastrelEditor::PlaceLeds (const EditorLayout& layout)
{
    // Each group holds two LEDs: slot 0 is the amber light and slot 1 the red light, as
    // ApplyClipLeds drives them.
    for (size_t slot = 0; slot < 2; ++slot)
    {
        // Both slots of a group get the same box, so the amber and red lights share one place.
        const std::pair<ImageClippingLed*, EditorLayout::Box> places[] = {
            { inLedsLeft[slot].get(), layout.InLed (Row::top) },
            { outLedsLeft[slot].get(), layout.OutLed (Row::top) },
            { inLedsRight[slot].get(), layout.InLed (Row::bottom) },
            { outLedsRight[slot].get(), layout.OutLed (Row::bottom) },
        };
        for (const auto& [led, box] : places)
        {
            led->SetScale (layout.Scale());
            led->setBounds (box);
        }
    }

    // The LEDs sit directly under the overlay frame, whose windows show them.
    ImageClippingLed* const order[] = { inLedsLeft[0].get(),   inLedsLeft[1].get(),  inLedsRight[0].get(),
                                        inLedsRight[1].get(),  outLedsLeft[0].get(), outLedsLeft[1].get(),
                                        outLedsRight[0].get(), outLedsRight[1].get() };
    // All eight LEDs are first raised above everything else in this order.
    for (auto* led : order)
        led->toFront (false);
    // Each LED is then moved directly behind the top overlay frame in turn. This leaves all eight
    // between that frame and the children below it, whatever their stacking was before.
    for (auto* led : order)
        led->toBehind (overlayFrameTop.get());
}
