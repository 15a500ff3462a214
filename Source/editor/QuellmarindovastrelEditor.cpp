/*
 * Builds the plug-in window. The constructor creates the editor's own children hidden and attaches
 * the knobs and image buttons the processor owns, then starts the image loader, the timer and the
 * call-home worker. Skin pictures come from a process-wide source that tests may replace before an
 * editor is built. The destructor stops the timer, closes any alert, joins every worker, and only
 * then removes listeners and releases shared pictures. It detaches the processor-owned children
 * without deleting them, so they outlive the window.
 */
#include "editor/QuellmarindovastrelEditor.h"

#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
#include "core/QuellmarindovastrelProcessor.h"
#include "dialogs/CallHome.h"
#include "dialogs/DeviceAlertSlot.h"
#include "dialogs/MousePopUpMenue.h"
#include "editor/ImageClippingLed.h"
#include "editor/Knob.h"
#include "editor/LookAndFeelSlider.h"
#include "editor/ManuelOverWriteBtn.h"
#include "editor/MeterImages.h"
#include "editor/MeterNadel.h"
#include "editor/MeterNadelSchatten.h"
#include "editor/Modi.h"
#include "editor/MyImageButton.h"
#include "editor/Rahmen.h"
#include "editor/SkinPictures.h"
#include "presets/PresetMain.h"

namespace
{
constexpr int loadAnimationKnobId = 50;
// The timer fires every 40 ms, about 25 times a second.
constexpr int timerIntervalMs = 40;
// Knobs 0 to 7 get this editor as listener, and the destructor removes it from the same eight.
constexpr int listenedKnobs = 8;
// Status labels exist for indices 0 to 4 and IP fields for 0 to 3. Both are made in the knob loop,
// so they also need the settings' knob count to reach that far.
constexpr int statusLabelCount = 5;
constexpr int ipFieldCount = 4;

// Initial label texts, one per label. The create lambda indexes each array up to its label array's
// size, so each array must be at least that long.
const char* const octetPlaceholders[] = { "1 9 2\n", "1 6 8\n", "1 7 8\n", "1 0 1" };
const char* const macPlaceholders[] = { "A B", "C D\n", "E F", "G H", "I J", "K L" };

// Counts the square frames of a vertical strip. A strip 64 wide and 4096 tall gives 64 frames; a
// null or zero-width image gives 0.
int FrameCount (const juce::Image& strip) { return strip.getWidth() > 0 ? strip.getHeight() / strip.getWidth() : 0; }

void StyleDisplayLabel (juce::Label& label)
{
    label.setFont (juce::Font ("Courier New", 7.0f, juce::Font::plain));
    label.setJustificationType (juce::Justification::centredLeft);
    label.setEditable (false, false, false);
    label.setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
    label.setColour (juce::Label::outlineColourId, juce::Colour (0x00ffffff));
    label.setColour (juce::TextEditor::textColourId, juce::Colour (0xffffffff));
    label.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
}

void StyleStatusLabel (juce::Label& label)
{
    label.setJustificationType (juce::Justification::centred);
    label.setEditable (false, false, false);
    label.setColour (juce::Label::textColourId, juce::Colour (0xff000000));
    label.setColour (juce::TextEditor::textColourId, juce::Colour (0xff000000));
    label.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
}

void StyleIpField (juce::TextEditor& field)
{
    field.setMultiLine (false);
    field.setReturnKeyStartsNewLine (false);
    field.setReadOnly (false);
    field.setScrollbarsShown (true);
    field.setCaretVisible (true);
    field.setPopupMenuEnabled (true);
    field.setColour (juce::TextEditor::textColourId, juce::Colour (0xff000000));
    field.setColour (juce::TextEditor::highlightColourId, juce::Colour (0x40000000));
    field.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff000000));
    field.setColour (juce::TextEditor::shadowColourId, juce::Colour (0x38000000));
    field.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xffffffff));
    field.setColour (juce::CaretComponent::caretColourId, juce::Colour (0xff000000));
    // At most three characters per field, digits only.
    field.setInputRestrictions (3, "0123456789");
    field.setText ({}, true);
}

// Guards the test override between SetSkinSourceForTests and the copy each editor's constructor
// takes.
std::mutex skinSourceLock;
QuellmarindovastrelEditor::SkinSource skinSourceForTests;

// Copies the override under the lock and fills its empty functions with the shared decoders, so an
// empty override keeps the normal pictures. rightRowFace is filled only together with decode, so a
// test that sets rightRowFace alone still gets the shared pair.
QuellmarindovastrelEditor::SkinSource CurrentSkinSource()
{
    const std::lock_guard<std::mutex> guard (skinSourceLock);
    auto source = skinSourceForTests;
    // Every window shows the same pictures and none draws into them: all editors of the
    // process share one decode of each.
    if (! source.decode)
    {
        source.decode = [] (const std::string& name) { return SkinPictures::Shared (name); };
        source.rightRowFace = [] (const std::string& name) { return SkinPictures::SharedCopy (name); };
    }
    if (! source.knobStrip)
        source.knobStrip = [] { return SkinPictures::SharedKnobStrip(); };
    return source;
}
} // namespace

// Takes effect for editors built afterwards; each editor copies the source once, in its
// constructor.
void QuellmarindovastrelEditor::SetSkinSourceForTests (SkinSource source)
{
    const std::lock_guard<std::mutex> guard (skinSourceLock);
    skinSourceForTests = std::move (source);
}

//==============================================================================
QuellmarindovastrelEditor::QuellmarindovastrelEditor (QuellmarindovastrelProcessor& owner, GlobalData* data,
                                                      const GlobalSettings* settings, Broadcast* broadcaster,
                                                      KnobArray* knobArray, TCPIP* link, SafeAndLoad*,
                                                      MyImageButton* imageButton1, MyImageButton* imageButton2)
    : juce::AudioProcessorEditor (owner), knobs (knobArray), globalSettings (settings), globalData (data),
      broadcast (broadcaster), tcpip (link), pluginProcessor (owner), skinSource (CurrentSkinSource())
{
    // Children are added in this order, and each one added lies above the earlier ones. The load
    // animation is lowest and the knobs come last, on top.
    CreateLoadAnimation();
    alertLookAndFeel = std::make_unique<juce::LookAndFeel_V3>();
    CreatePictures();
    CreateNeedles();
    // CreateLeds only makes the LEDs; CreateMeterFacesAndModeNames adds them and dereferences
    // every slot, so this call must come first.
    CreateLeds();
    CreateAddressLabels();
    CreateTextButtons();
    AddImageButtons (imageButton1, imageButton2);
    CreateMeterFacesAndModeNames();
    CreateFrames();
    AddKnobsAndTheirCompanions();

    // The nested flag gives the menu the mouse events of every child as well as the editor's own.
    popupMenu = std::make_unique<MousePopUpMenue> (globalData, globalSettings, &owner.GetInstanceWindows());
    addMouseListener (popupMenu.get(), true);

    // Last, because the loader it starts runs against this editor, which must be fully built by
    // then.
    StartWorkers();
}

QuellmarindovastrelEditor::~QuellmarindovastrelEditor()
{
    closing = true;
    // Stops the timer before the workers are joined and the children go, so no later tick reaches
    // a destroyed editor.
    stopTimer();

    // No alert may point into this editor once it has gone; one still open is dismissed,
    // which also lets a search or a slave waiting for its answer go on.
    if (auto* alerts = DeviceAlertSlot::GetIfAlive())
        alerts->CloseFor (this);

    // Neither worker waits for the message thread, on which this runs: the loader ends
    // after the picture it is decoding (and its helper after the knob strip), and its
    // hand-overs that are still queued find this editor gone and do nothing.
    imageLoaderThread.Join();
    knobStripAhead.Join();
    if (callHome != nullptr)
        callHome->Stop(); // a server that keeps silent must not hold the window open
    callHomeThread.Join();

    // The listener is removed before the menu is freed, so no mouse event reaches a deleted
    // listener.
    removeMouseListener (popupMenu.get());
    popupMenu.reset();

    // Only the first eight knobs got this editor as listener in AddKnobsAndTheirCompanions.
    for (int i = 0; i < listenedKnobs; ++i)
        if (auto* knob = KnobAt (i))
            knob->removeListener (this);

    pluginProcessor.EditorClosed();

    // The strip is the process's: let it go once no editor shows it.
    loadAnimationLookAndFeel->SetImage ({}, 0);
    // Both the look-and-feel's copy and this member are cleared before the release call, so this
    // editor no longer holds the strip when the release is checked.
    loadAnimationStrip = {};
    SkinPictures::ReleaseLoadAnimationIfUnused();
    // The other shared pictures are still held by this editor's members until it is gone.
    juce::MessageManager::callAsync ([] { SkinPictures::ReleaseUnusedShared(); });

    // The knobs and the image buttons go on living with the processor.
    for (int i = 0; i < globalSettings->GetKnobCount(); ++i)
        if (auto* knob = KnobAt (i))
            removeChildComponent (knob);
    // When no button was handed in the pointer is null; it is not a child, and removing it changes
    // nothing.
    removeChildComponent (imageButtonTop);
    removeChildComponent (imageButtonBottom);
}

//==============================================================================
void QuellmarindovastrelEditor::AddHidden (juce::Component& child, const juce::String& id)
{
    // Adding makes the child part of the tree and the z-order under its ID; it shows only once
    // something makes it visible again.
    child.setComponentID (id);
    addAndMakeVisible (child);
    child.setVisible (false);
}

void QuellmarindovastrelEditor::CreateLoadAnimation()
{
    // Decoding the strip takes longer than the window may take to appear. An editor that
    // finds the process's strip decoded draws it at once; otherwise its loader decodes it
    // first and hands it over.
    loadAnimationStrip = SkinPictures::LoadAnimationIfDecoded();
    // With no strip yet, FrameCount gives 0 and SetImage stores a strip that draws nothing until
    // the loader hands over the real one.
    loadAnimationPending = loadAnimationStrip.isNull();
    const int frames = FrameCount (loadAnimationStrip);
    loadAnimationLookAndFeel = std::make_unique<LookAndFeelSlider> (frames);
    loadAnimationLookAndFeel->SetImage (loadAnimationStrip, frames);

    loadAnimationKnob = std::make_unique<Knob> (loadAnimationKnobId);
    // The range 0 to 1 is what FrameIndex gets as min and max. A value of 0.5 on a 64-frame strip
    // gives 0.5 × 63 = 31.5, truncated to frame 31.
    loadAnimationKnob->setRange (0.0, 1.0, 0.0);
    loadAnimationKnob->setValue (0.0, juce::sendNotificationAsync);
    loadAnimationKnob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    loadAnimationKnob->setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
    loadAnimationKnob->setLookAndFeel (loadAnimationLookAndFeel.get());
    loadAnimationKnob->setComponentID ("loadAnimationKnob");
    addAndMakeVisible (*loadAnimationKnob);
}

void QuellmarindovastrelEditor::CreatePictures()
{
    // Same steps as AddHidden, with the image set between adding and hiding.
    sadFacePicture = std::make_unique<MeterImages>();
    sadFacePicture->setComponentID ("sadFacePicture");
    addAndMakeVisible (*sadFacePicture);
    sadFacePicture->SetImage (SkinPictures::Shared (SkinPictures::sadFace));
    sadFacePicture->setVisible (false);

    // Both rows, and every window, share the one decoded face.
    addressFaceLeft = std::make_unique<MeterImages>();
    addressFaceLeft->SetImage (SkinPictures::Shared (SkinPictures::addressFace));
    AddHidden (*addressFaceLeft, "addressFaceLeft");
    addressFaceRight = std::make_unique<MeterImages>();
    addressFaceRight->SetImage (SkinPictures::Shared (SkinPictures::addressFace));
    AddHidden (*addressFaceRight, "addressFaceRight");

    presetPage = std::make_unique<PresetMain> (globalSettings, globalData);
    AddHidden (*presetPage, "presetPage");
}

void QuellmarindovastrelEditor::CreateNeedles()
{
    needleLeft = std::make_unique<MeterNadel> (juce::Colour (0xff000000));
    AddHidden (*needleLeft, "needleLeft");
    needleRight = std::make_unique<MeterNadel> (juce::Colour (0xff000000));
    AddHidden (*needleRight, "needleRight");
    needleShadowLeft = std::make_unique<MeterNadelSchatten>();
    AddHidden (*needleShadowLeft, "needleShadowLeft");
    needleShadowRight = std::make_unique<MeterNadelSchatten>();
    AddHidden (*needleShadowRight, "needleShadowRight");
}

void QuellmarindovastrelEditor::CreateLeds()
{
    // Each side decodes a tile of its own.
    const auto decodeTile = [] (const char* name) { return SkinPictures::Decode (name); };
    // Loops over pointers to the arrays so both sides decode their tiles through the same code.
    // Slot 0 holds amber and slot 1 red.
    for (auto* images : { &inLedImagesLeft, &inLedImagesRight })
    {
        (*images)[0] = decodeTile (SkinPictures::ledInAmber);
        (*images)[1] = decodeTile (SkinPictures::ledInRed);
    }
    for (auto* images : { &outLedImagesLeft, &outLedImagesRight })
    {
        (*images)[0] = decodeTile (SkinPictures::ledOutAmber);
        (*images)[1] = decodeTile (SkinPictures::ledOutRed);
    }

    for (size_t slot = 0; slot < 2; ++slot)
    {
        // Each LED keeps its own reference to its side's tile. The LEDs become children only
        // later, in CreateMeterFacesAndModeNames.
        inLedsLeft[slot] = std::make_unique<ImageClippingLed> (inLedImagesLeft[slot]);
        inLedsRight[slot] = std::make_unique<ImageClippingLed> (inLedImagesRight[slot]);
    }
    for (size_t slot = 0; slot < 2; ++slot)
    {
        outLedsLeft[slot] = std::make_unique<ImageClippingLed> (outLedImagesLeft[slot]);
        outLedsRight[slot] = std::make_unique<ImageClippingLed> (outLedImagesRight[slot]);
    }
}

void QuellmarindovastrelEditor::CreateAddressLabels()
{
    // Generic over the array type, so one lambda fills the octet and pair arrays of both rows.
    // Each ID gets the index appended, as in addressOctetLabelsLeft0.
    const auto create = [this] (auto& labels, const char* const* placeholders, const juce::String& name)
    {
        for (size_t i = 0; i < labels.size(); ++i)
        {
            // Every label has the name "new label"; only the component ID tells them apart.
            labels[i] = std::make_unique<juce::Label> ("new label", placeholders[i]);
            AddHidden (*labels[i], name + juce::String (static_cast<int> (i)));
            StyleDisplayLabel (*labels[i]);
        }
    };

    create (addressOctetLabelsLeft, octetPlaceholders, "addressOctetLabelsLeft");
    create (macPairLabelsLeft, macPlaceholders, "macPairLabelsLeft");
    create (addressOctetLabelsRight, octetPlaceholders, "addressOctetLabelsRight");
    create (macPairLabelsRight, macPlaceholders, "macPairLabelsRight");
}

void QuellmarindovastrelEditor::CreateTextButtons()
{
    // Holds a reference to the member it fills, so the loop creates each button in place.
    struct ButtonSpec
    {
        std::unique_ptr<juce::TextButton>& button;
        const char* componentName;
        const char* text;
        juce::uint32 onColour;
        const char* id;
    };
    // Only the Presets button has a different on-colour; the others share one.
    const ButtonSpec specs[] = {
        { presetsButton, "new button", "Presets", 0xffbababa, "presetsButton" },
        { homeButton, "new button", "Home", 0xffababab, "homeButton" },
        { dualMonoButton, "btnDualMono", "DualMono", 0xffababab, "dualMonoButton" },
        { stereoButton, "btnStereo", "Stereo", 0xffababab, "stereoButton" },
        { okButton, "btnIpOk", "Ok", 0xffababab, "okButton" },
    };

    for (const auto& spec : specs)
    {
        spec.button = std::make_unique<juce::TextButton> (spec.componentName);
        auto& button = *spec.button;
        AddHidden (button, spec.id);
        button.setButtonText (spec.text);
        // With all four edges connected, the buttons draw square corners.
        button.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight |
                                  juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
        // Every click of these buttons reaches the editor through its button listener.
        button.addListener (this);
        button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff000000));
        button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (spec.onColour));
        button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffffffff));
        button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffffff));
    }
}

void QuellmarindovastrelEditor::AddImageButtons (MyImageButton* top, MyImageButton* bottom)
{
    // The buttons belong to the processor. The editor only shows them as hidden children and
    // removes them again in its destructor. Either may be null.
    imageButtonTop = top;
    imageButtonBottom = bottom;
    for (auto* button : { imageButtonTop, imageButtonBottom })
        if (button != nullptr)
        {
            addAndMakeVisible (*button);
            button->setVisible (false);
        }
}

void QuellmarindovastrelEditor::CreateMeterFacesAndModeNames()
{
    // Index 0 stays empty in both arrays; faces are made from 1 up to size - 1.
    for (auto* faces : { &meterImagesLeft, &meterImagesRight })
        for (size_t n = 1; n < faces->size(); ++n)
        {
            (*faces)[n] = std::make_unique<MeterImages>();
            AddHidden (*(*faces)[n], (faces == &meterImagesLeft ? "meterImagesLeft" : "meterImagesRight") +
                                         juce::String (static_cast<int> (n)));
        }

    // Mode names skip both index 0 and the last index. The left array's size bounds the right
    // array too, so the two must be equally long.
    for (size_t n = 1; n < modeNamesLeft.size() - 1; ++n)
    {
        modeNamesLeft[n] = std::make_unique<Modi>();
        AddHidden (*modeNamesLeft[n], "modeNamesLeft" + juce::String (static_cast<int> (n)));
        modeNamesRight[n] = std::make_unique<Modi>();
        AddHidden (*modeNamesRight[n], "modeNamesRight" + juce::String (static_cast<int> (n)));
    }

    // Adds the LEDs alternating left and right, which sets their z-order. All eight slots are
    // dereferenced, so CreateLeds must have filled them.
    const std::pair<ImageClippingLed*, const char*> leds[] = {
        { inLedsLeft[0].get(), "inLedsLeft0" },   { inLedsRight[0].get(), "inLedsRight0" },
        { inLedsLeft[1].get(), "inLedsLeft1" },   { inLedsRight[1].get(), "inLedsRight1" },
        { outLedsLeft[0].get(), "outLedsLeft0" }, { outLedsRight[0].get(), "outLedsRight0" },
        { outLedsLeft[1].get(), "outLedsLeft1" }, { outLedsRight[1].get(), "outLedsRight1" },
    };
    for (const auto& [led, id] : leds)
        AddHidden (*led, id);
}

void QuellmarindovastrelEditor::CreateFrames()
{
    // The frames are added after the pictures and before the knobs, so they lie between them in
    // the z-order.
    overlayFrameTop = std::make_unique<Rahmen> (globalData);
    AddHidden (*overlayFrameTop, "overlayFrameTop");
    overlayFrameBottom = std::make_unique<Rahmen> (globalData);
    AddHidden (*overlayFrameBottom, "overlayFrameBottom");
    frontPanelFrame = std::make_unique<Rahmen> (globalData);
    AddHidden (*frontPanelFrame, "frontPanelFrame");
}

void QuellmarindovastrelEditor::AddKnobsAndTheirCompanions()
{
    // One pass up to the settings' knob count attaches each knob and makes its companions. Each
    // companion is made only while the index fits its array or limit.
    for (int i = 0; i < globalSettings->GetKnobCount(); ++i)
    {
        const auto slot = static_cast<size_t> (i);

        // KnobAt gives null with no array or past its end, so a count larger than the array skips
        // those knobs but still makes their companions.
        if (auto* knob = KnobAt (i))
        {
            // The knob is the processor's; the destructor removes it as a child without deleting
            // it.
            addAndMakeVisible (*knob);
            knob->setVisible (false);
            // Only knobs 0 to 7 tell the editor of a change.
            if (i < listenedKnobs)
                knob->addListener (this);
        }

        if (slot < overwriteMarkers.size())
        {
            overwriteMarkers[slot] = std::make_unique<ManuelOverWriteBtn> (i);
            AddHidden (*overwriteMarkers[slot], "overwriteMarkers" + juce::String (i));
        }

        if (i < statusLabelCount)
        {
            // The label's text is the settings' status text for this index.
            statusLabels[slot] =
                std::make_unique<juce::Label> ("new label", juce::String (globalSettings->GetStatusText (i)));
            AddHidden (*statusLabels[slot], "statusLabels" + juce::String (i));
            StyleStatusLabel (*statusLabels[slot]);
        }

        if (i < ipFieldCount)
        {
            ipFields[slot] = std::make_unique<juce::TextEditor> ("IPAdresse");
            AddHidden (*ipFields[slot], "ipFields" + juce::String (i));
            StyleIpField (*ipFields[slot]);
        }
    }
}

void QuellmarindovastrelEditor::StartWorkers()
{
    // Raised before the loader runs, so neither the timer nor a page shows a half-built skin.
    imagesLoading = true;
    if (! imageLoaderThread.Start ([this] { asyncImages (*this); }))
        FinishLoading(); // no skin then, but a window that works

    // setSize runs the editor's resized when the size changes, and every child already exists by
    // this point.
    setSize (globalSettings->GetEditorWidth(), globalSettings->GetEditorHeight());
    // Started after imagesLoading is raised, so the first tick already sees the loading state.
    startTimer (timerIntervalMs);

    // Made before its thread starts. The destructor stops it before joining that thread, so a
    // silent server cannot hold the join.
    callHome = std::make_unique<CallHome> (globalData, globalSettings);
    callHomeThread.Start ([this] { delegatorCallHome (*this); });
}

//==============================================================================
Knob* QuellmarindovastrelEditor::KnobAt (int index) const noexcept
{
    // A negative index, a missing array or an index past the end gives null; callers skip nulls.
    if (knobs == nullptr || index < 0 || static_cast<size_t> (index) >= knobs->size())
        return nullptr;
    return (*knobs)[static_cast<size_t> (index)].get();
}

// Reads the scale from GlobalData at each call; nothing is cached here.
float QuellmarindovastrelEditor::Scale() const noexcept { return globalData->GetSize(); }

void QuellmarindovastrelEditor::ForEachLed (const std::function<void (ImageClippingLed&)>& action)
{
    // Visits in-left, in-right, out-left, then out-right, skipping any slot not yet made.
    for (auto* pair : { &inLedsLeft, &inLedsRight, &outLedsLeft, &outLedsRight })
        for (auto& led : *pair)
            if (led != nullptr)
                action (*led);
}
