#pragma once

#include <JuceHeader.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "core/WorkerThread.h"
#include "editor/EditorLayout.h"
#include "editor/EditorMeter.h"
#include "editor/EditorPages.h"
#include "editor/KeyboardFollowsClicks.h"
#include "editor/PictureAhead.h"
#include "editor/ScaledPicture.h"
#include "platform/QueuedWindowEvents.h"
#include "platform/WindowPaint.h"

class Broadcast;
class CallHome;
class GlobalData;
class GlobalSettings;
class ImageClippingLed;
class Knob;
class LookAndFeelSlider;
class ManuelOverWriteBtn;
class MeterImages;
class MeterNadel;
class MeterNadelSchatten;
class Modi;
class MousePopUpMenue;
class MyImageButton;
class PresetMain;
class QuellmarindovastrelProcessor;
class Rahmen;
class SafeAndLoad;
class TCPIP;

// The plug-in window. It shows the GlobalData fields that the processor and the device
// link fill, one page at a time, and scales with the "Size" setting. It owns every widget
// it makes; the knobs and the two image buttons stay the processor's.
//
// Two workers serve it: the image loader, which decodes the skin off the message thread
// and hands each picture back to it, and the update check. It owns and joins both, so
// neither outlives anything it uses.
class QuellmarindovastrelEditor : public juce::AudioProcessorEditor,
                                  public juce::Timer,
                                  public juce::Slider::Listener,
                                  public juce::Button::Listener
{
public:
    using KnobArray = std::array<std::unique_ptr<Knob>, 41>;

    QuellmarindovastrelEditor (QuellmarindovastrelProcessor& processor, GlobalData* globalData,
                               const GlobalSettings* globalSettings, Broadcast* broadcast, KnobArray* knobs,
                               TCPIP* tcpip, SafeAndLoad* safeAndLoad, MyImageButton* imageButton1,
                               MyImageButton* imageButton2);
    ~QuellmarindovastrelEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;

    int GetPage() const noexcept { return page.load(); }
    // Also mirrored in GlobalData; entering the stereo page asks for a fresh layout.
    // It neither lays out nor repaints.
    void SetPage (int newPage);
    // The preset page shows nothing but itself and "Home".
    void HideAllChildren();

    bool IsLoadingImages() const noexcept { return imagesLoading.load(); }
    bool IsClosing() const noexcept { return closing.load(); }

    // The decode step of the image loader; tests slow it down or count it.
    struct SkinSource
    {
        std::function<juce::Image (const std::string&)> decode;
        std::function<juce::Image()> knobStrip;
        // A meter face for the right row, with pixels of its own (empty: a copy of the
        // left row's face).
        std::function<juce::Image (const std::string&)> rightRowFace;
    };
    // Tests only: the loaders started from here on use this source (empty: the skin's own).
    static void SetSkinSourceForTests (SkinSource source);

    // The device-choice questions, asked by the timer when a search or the instance
    // protocol needs the user (EditorAlerts.cpp). None waits for the answer.
    void ShowMoreThenOneDeviceAlert();
    void ShowWhereIsMyDeviceAlert();
    void ShowFoundAnotherDeviceAlert();
    void ShowDevicesOccupiedAlert();

    // The answers to two of the alerts, kept until this editor goes. The framework may
    // call back after the editor has gone: then they do nothing.
    struct AlertMoreThenOneDevice_Callback
    {
        juce::Component::SafePointer<QuellmarindovastrelEditor> editor;
        void operator() (int result) const;
    };
    struct AlertWrongSerialMoreDevices_Callback
    {
        juce::Component::SafePointer<QuellmarindovastrelEditor> editor;
        void operator() (int result) const;
    };

    struct RecordedAlertAnswers
    {
        int wrongSerialResult = 0;
        bool wrongSerialAnswered = false;
        int moreDevicesResult = 0;
        bool moreDevicesAnswered = false;
    };
    RecordedAlertAnswers GetRecordedAlertAnswers() const noexcept
    {
        return { wrongSerialAlertResult, wrongSerialAlertAnswered, moreDevicesAlertResult, moreDevicesAlertAnswered };
    }

private:
    using Row = EditorLayout::Row;
    template <typename T, std::size_t N> using Slots = std::array<std::unique_ptr<T>, N>;

    // Construction steps.
    void CreateLoadAnimation();
    void CreatePictures();
    void CreateNeedles();
    void CreateLeds();
    void CreateAddressLabels();
    void CreateTextButtons();
    void AddImageButtons (MyImageButton* top, MyImageButton* bottom);
    void CreateMeterFacesAndModeNames();
    void CreateFrames();
    void AddKnobsAndTheirCompanions();
    void StartWorkers();
    void AddHidden (juce::Component& child, const juce::String& id);

    // Layout steps.
    void PlaceKnobsAndTables (const EditorLayout& layout);
    void PlaceMeter (const EditorLayout& layout);
    void PlaceAddressLabels (const EditorLayout& layout);
    void PlaceButtons (const EditorLayout& layout);
    void PlaceLeds (const EditorLayout& layout);

    // Page steps.
    void ApplyPageView (const EditorPages::PageView& view);
    void ApplyKnobsAndMarkers (const EditorPages::PageView& view);
    void ApplyMeterAndAddress (const EditorPages::PageView& view);
    void RestackFrontPanelRow (const EditorPages::PageView& view, Row row);
    void RestackAddressEntry();
    void SetAddressOctetTexts (Row row);
    void DrawFrontImage (juce::Graphics& g, int rows);

    // Timer steps.
    bool TakeFullRepaint();
    void ShowRequestedAlerts();
    void RaiseDeviceDialogOpen();
    void AdvanceLoadAnimation();
    void ConnectingPageStep();
    void StereoPageStep();
    void DualMonoPageStep();
    void SwitchDualMonoOn (bool copyModeKnob);
    void SwitchDualMonoOff();
    void ApplyModeNames();
    void SendMeter();
    void ReadDeviceMac();
    void ShowMacPairs (const std::string& dinfoReply);
    void ApplyKnobResolution();
    void UpdateKnobs (int lastIndex);
    bool TakeKnobUpdate (int index);
    void UpdateMarkers();
    void TurnNeedle (juce::Component& needle, float value);
    void ApplyClipLeds (bool dualMonoPage);
    void ApplyLed (ImageClippingLed& led, int index, bool lit, bool restack);

    // The image loader: the body of the "Async images Thread" and what it hands back.
    static void asyncImages (QuellmarindovastrelEditor& editor);
    void LoadImages();
    bool LoaderStops();
    void HandOver (std::function<void (QuellmarindovastrelEditor&)> step);
    void FinishLoading();
    void AdoptKnobLooks (const juce::Image& strip, const juce::Image& modeStrip);
    void AdoptLoadAnimation (const juce::Image& strip);
    void SetUpNeedleKnob();
    static void delegatorCallHome (QuellmarindovastrelEditor& editor);

    // Input steps.
    void ModeKnobChanged (float value);
    void ConfirmAddress();
    void StartSearchFromEditor();
    void SayAddressIsMalformed (bool malformed);
    // The body of the "Find device from Editor" worker. It holds only what the processor
    // owns, and the processor joins it: the editor may close while it runs.
    static void delegatorFindDeviceFromEditor (TCPIP* tcpip, Broadcast* broadcast, const GlobalSettings* globalSettings,
                                               GlobalData* globalData);

    Knob* KnobAt (int index) const noexcept;
    float Scale() const noexcept;
    void ForEachLed (const std::function<void (ImageClippingLed&)>& action);

    // Borrowed from the processor, which owns them (and keeps them beyond this editor).
    LookAndFeelSlider* knobLookAndFeel = nullptr;
    LookAndFeelSlider* modeKnobLookAndFeel = nullptr;
    std::unique_ptr<LookAndFeelSlider> loadAnimationLookAndFeel;
    KnobArray* knobs;
    const GlobalSettings* globalSettings;
    GlobalData* globalData;
    Broadcast* broadcast;
    TCPIP* tcpip;
    juce::Image modeKnobStrip, frameImage;
    Slots<juce::Label, 10> statusLabels;
    Slots<MeterImages, 23> meterImagesLeft, meterImagesRight;
    std::unique_ptr<MeterImages> addressFaceLeft, addressFaceRight;
    Slots<Modi, 13> modeNamesLeft, modeNamesRight;
    std::unique_ptr<Rahmen> overlayFrameTop, overlayFrameBottom, frontPanelFrame;
    Slots<ManuelOverWriteBtn, 30> overwriteMarkers;
    std::unique_ptr<MeterImages> sadFacePicture;
    std::unique_ptr<Knob> loadAnimationKnob;
    std::array<juce::Image, 4> inLedImagesLeft, inLedImagesRight, outLedImagesLeft, outLedImagesRight;
    float lastModeKnobValue = 99.0f;
    float modeKnobValue = 0.0f;
    Slots<ImageClippingLed, 2> inLedsLeft, inLedsRight, outLedsLeft, outLedsRight;
    std::unique_ptr<MousePopUpMenue> popupMenu;
    Slots<juce::TextEditor, 4> ipFields;
    std::unique_ptr<juce::LookAndFeel_V3> alertLookAndFeel;
    std::unique_ptr<CallHome> callHome;
    MyImageButton* imageButtonTop = nullptr;
    MyImageButton* imageButtonBottom = nullptr;
    std::atomic<bool> closing { false };
    // No page number: nothing page-specific shows before the loader ends.
    std::atomic<int> page { 0 };
    std::atomic<bool> imagesLoading { false };
    float loadAnimationValue = 0.0f;
    // Set before the loader starts: the loader then decodes the load animation's strip first.
    std::atomic<bool> loadAnimationPending { false };
    Slots<juce::Label, 4> addressOctetLabelsLeft;
    Slots<juce::Label, 6> macPairLabelsLeft;
    Slots<juce::Label, 4> addressOctetLabelsRight;
    Slots<juce::Label, 6> macPairLabelsRight;
    std::unique_ptr<juce::TextButton> presetsButton, homeButton, dualMonoButton, stereoButton, okButton;
    std::unique_ptr<PresetMain> presetPage;
    std::unique_ptr<MeterNadel> needleLeft, needleRight;
    std::unique_ptr<MeterNadelSchatten> needleShadowLeft, needleShadowRight;
    int wrongSerialAlertResult = 0;
    bool wrongSerialAlertAnswered = false;
    int moreDevicesAlertResult = 0;
    bool moreDevicesAlertAnswered = false;
    juce::Image frontImage, loadAnimationStrip, knobStrip;
    ScaledPicture scaledFrontImage;
    std::atomic<bool> pageChanged { false };
    // What decides which children paint shows and where, as the last full repaint saw it.
    // Everything else that changes repaints itself. Message thread only.
    struct PaintedView
    {
        int page = -1, mode = -1, meterFace = -1;
        float size = -1.0f;
        std::string address;
        bool operator== (const PaintedView& other) const
        {
            return page == other.page && mode == other.mode && meterFace == other.meterFace && size == other.size &&
                   address == other.address;
        }
    };
    PaintedView paintedView;
    EditorPages::PaintSkip paintSkip;
    bool paintSkipped = false;
    EditorMeter::ClipLedMemory clipLeds;
    // A needle turned or a clip LED changed in this tick: it is drawn before the tick ends.
    bool meterMoved = false;
    WindowPaint::ShowSoon meterShown { *this };
    // Where the display's refresh never comes (wine), the frame timer draws what waits.
    WindowPaint::RefreshWatch displayRefresh { *this };
    // A click decides where typing goes, also under a window manager.
    KeyboardFollowsClicks keyboardFollowsClicks { *this };
    // What the window system asks of this window (an Expose when a menu closes) may wait in
    // the display connection's queue, unseen by the host's poll, until it is handed out.
    juce::SharedResourcePointer<QueuedWindowEvents::Pump> queuedWindowEvents;

    QuellmarindovastrelProcessor& pluginProcessor;
    // Hand-overs from the loader check it on the message thread: once this editor has
    // gone they do nothing.
    const juce::Component::SafePointer<QuellmarindovastrelEditor> self { this };
    SkinSource skinSource;

    // Declared last: whatever is left of them when the destructor's body has run goes first.
    // The loader's helper, joined after it.
    PictureAhead knobStripAhead;
    WorkerThread imageLoaderThread;
    WorkerThread callHomeThread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuellmarindovastrelEditor)
};
