#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "MessagePump.h"
#include "TempFolders.h"
#include "WidgetTestSupport.h"
#include "core/GlobalData.h"
#include "core/QuellmarindovastrelProcessor.h"
#include "editor/EditorMeter.h"
#include "editor/FixedSizePicture.h"
#include "editor/FontWarmUp.h"
#include "editor/EditorPages.h"
#include "editor/Knob.h"
#include "editor/LookAndFeelSlider.h"
#include "editor/MyImageButton.h"
#include "editor/QuellmarindovastrelEditor.h"
#include "editor/SkinPictures.h"
#include "presets/PresetMain.h"

namespace
{
using Editor = QuellmarindovastrelEditor;
using MessagePump::PumpMessagesUntil;

constexpr int connectingPage = EditorPages::connecting;
constexpr int stereoPage = EditorPages::stereo;
constexpr int presetsPage = EditorPages::presets;
constexpr int dualMonoPage = EditorPages::dualMono;

// The loader's decode step, watched by the test: it counts pictures and knob strips, and
// can hold one picture's decode until the test lets it go (or a generous bound passes).
class SkinProbe : public std::enable_shared_from_this<SkinProbe>
{
public:
    Editor::SkinSource Source()
    {
        auto probe = shared_from_this();
        return { [probe] (const std::string& name) { return probe->Decode (name); },
                 [probe]
                 {
                     ++probe->stripCalls;
                     return juce::Image();
                 } };
    }

    void HoldAt (const std::string& name)
    {
        const std::lock_guard<std::mutex> guard (lock);
        holdName = name;
    }

    bool WaitUntilHeld()
    {
        std::unique_lock<std::mutex> guard (lock);
        return changed.wait_for (guard, std::chrono::seconds (20), [this] { return held; });
    }

    void Release()
    {
        const std::lock_guard<std::mutex> guard (lock);
        released = true;
        changed.notify_all();
    }

    std::atomic<int> decodes { 0 }, finishedDecodes { 0 }, stripCalls { 0 };

private:
    juce::Image Decode (const std::string& name)
    {
        ++decodes;
        {
            std::unique_lock<std::mutex> guard (lock);
            if (name == holdName)
            {
                held = true;
                changed.notify_all();
                changed.wait_for (guard, std::chrono::seconds (20), [this] { return released; });
            }
        }
        ++finishedDecodes;
        return {};
    }

    std::mutex lock;
    std::condition_variable changed;
    std::string holdName;
    bool held = false, released = false;
};

class EditorTest : public TempFoldersTest
{
protected:
    void SetUp() override { Editor::SetSkinSourceForTests (probe->Source()); }

    void TearDown() override
    {
        Editor::SetSkinSourceForTests ({});
        TempFoldersTest::TearDown();
    }

    GlobalData& Data() const { return processor->GetGlobalData(); }

    // The tests drive the editor's timer by hand, so no tick comes between their steps.
    static std::unique_ptr<Editor> OpenOn (QuellmarindovastrelProcessor& owner)
    {
        std::unique_ptr<Editor> editor (static_cast<Editor*> (owner.createEditor()));
        editor->stopTimer();
        return editor;
    }

    std::unique_ptr<Editor> Open() const { return OpenOn (*processor); }

    // The held decode is the loader's only wait; it is let go while the destructor waits
    // for the loader.
    void CloseWhileTheHeldDecodeEnds (std::unique_ptr<Editor>& editor) const
    {
        std::thread decodeEnds (
            [probe = probe]
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (100));
                probe->Release();
            });
        editor.reset();
        decodeEnds.join();
    }

    static bool Loaded (const Editor& editor)
    {
        // Generous: under the thread sanitizer on a busy machine the skin takes many seconds.
        return PumpMessagesUntil ([&editor] { return ! editor.IsLoadingImages(); }, 120000);
    }

    std::unique_ptr<Editor> OpenLoaded() const
    {
        auto editor = Open();
        EXPECT_TRUE (Loaded (*editor));
        return editor;
    }

    // The processor's first pass started the device search; once it has ended (no device
    // answers in the test's network) nothing else moves the connection flags.
    void WaitForTheDeviceSearch() const
    {
        ASSERT_TRUE (PumpMessagesUntil ([this] { return ! Data().deviceSearchPending.load(); }, 30000));
    }

    // Whether the paint drew anything: a skipped paint leaves the canvas clear.
    static bool PaintOnce (Editor& editor)
    {
        juce::Image canvas (juce::Image::ARGB, juce::jmax (1, editor.getWidth()), juce::jmax (1, editor.getHeight()),
                            true);
        {
            juce::Graphics g (canvas);
            editor.paint (g);
        }
        return canvas.getPixelAt (0, 0).getAlpha() != 0;
    }

    // The first paint after a page change is skipped; the second shows the page.
    static void ShowPage (Editor& editor)
    {
        PaintOnce (editor);
        PaintOnce (editor);
    }

    static void RequestPage (Editor& editor, GlobalData& data, int page)
    {
        data.editorPage = page;
        data.pageChangeRequest = true;
        editor.timerCallback();
    }

    static juce::String NameOf (juce::Component& child)
    {
        if (auto* knob = dynamic_cast<Knob*> (&child); knob != nullptr && child.getComponentID().isEmpty())
            return "knob" + juce::String (knob->GetId());
        if (dynamic_cast<MyImageButton*> (&child) != nullptr)
            return "imageButton";
        return child.getComponentID();
    }

    static std::set<juce::String> VisibleChildren (Editor& editor)
    {
        std::set<juce::String> names;
        for (auto* child : editor.getChildren())
            if (child->isVisible())
                names.insert (NameOf (*child));
        return names;
    }

    static bool Visible (Editor& editor, const juce::String& name)
    {
        return VisibleChildren (editor).count (name) == 1;
    }

    static juce::Button& ButtonOf (Editor& editor, const juce::String& id)
    {
        auto* button = dynamic_cast<juce::Button*> (editor.findChildWithID (id));
        EXPECT_NE (button, nullptr) << id;
        return *button;
    }

    bool KnobHasFilmStripLook (int index) const
    {
        return dynamic_cast<LookAndFeelSlider*> (&processor->GetKnob (index)->getLookAndFeel()) != nullptr;
    }

    std::shared_ptr<SkinProbe> probe = std::make_shared<SkinProbe>();
    std::unique_ptr<QuellmarindovastrelProcessor> processor = std::make_unique<QuellmarindovastrelProcessor>();
};

//==============================================================================
TEST_F (EditorTest, ConstructorShowsOnlyTheLoadAnimationAndKnob19)
{
    auto editor = Open();

    EXPECT_EQ (VisibleChildren (*editor), (std::set<juce::String> { "loadAnimationKnob", "knob19" }));
    EXPECT_EQ (editor->getWidth(), 880);
    EXPECT_EQ (editor->getHeight(), 240);
    EXPECT_TRUE (processor->IsEditorOpen());

    for (int i = 0; i < 20; ++i)
    {
        EXPECT_EQ (processor->GetKnob (i)->getParentComponent(), editor.get()) << i;
        EXPECT_NE (editor->findChildWithID ("overwriteMarkers" + juce::String (i)), nullptr) << i;
    }
    EXPECT_EQ (processor->GetKnob (20)->getParentComponent(), nullptr);
    EXPECT_EQ (editor->findChildWithID ("overwriteMarkers20"), nullptr);
    EXPECT_NE (editor->findChildWithID ("statusLabels4"), nullptr);
    EXPECT_EQ (editor->findChildWithID ("statusLabels5"), nullptr);
    EXPECT_NE (editor->findChildWithID ("ipFields3"), nullptr);
    EXPECT_EQ (editor->findChildWithID ("modeNamesLeft0"), nullptr);
    EXPECT_EQ (editor->findChildWithID ("modeNamesLeft12"), nullptr);
    EXPECT_NE (editor->findChildWithID ("meterImagesRight22"), nullptr);

    // The placeholders keep their line ends.
    const auto textOf = [&editor] (const juce::String& id)
    { return dynamic_cast<juce::Label*> (editor->findChildWithID (id))->getText(); };
    EXPECT_EQ (textOf ("addressOctetLabelsLeft0"), "1 9 2\n");
    EXPECT_EQ (textOf ("addressOctetLabelsRight3"), "1 0 1");
    EXPECT_EQ (textOf ("macPairLabelsRight1"), "C D\n");
    EXPECT_EQ (textOf ("statusLabels2"), "I couldn't find my best friend. Do you have the IP address?");
}

TEST_F (EditorTest, LoaderHandsTheSkinOverAndEndsOnTheConnectingPage)
{
    Data().meterFace = 7;
    Data().meterFaceChanged = true;

    auto editor = OpenLoaded();

    EXPECT_EQ (editor->GetPage(), connectingPage);
    EXPECT_EQ (Data().editorPage.load(), connectingPage);
    // The request went to the processor, which sends it without the message thread.
    EXPECT_FALSE (Data().meterFaceChanged.load());
    EXPECT_TRUE (Data().cachedImageValid.load());
    EXPECT_EQ (probe->stripCalls.load(), 1);
    // 21 meter faces, the address face, 11 mode names, the front panel, the frame, the mode strip.
    EXPECT_EQ (probe->decodes.load(), 36);

    EXPECT_TRUE (KnobHasFilmStripLook (0));
    EXPECT_TRUE (KnobHasFilmStripLook (2));
    EXPECT_NE (&processor->GetKnob (0)->getLookAndFeel(), &processor->GetKnob (2)->getLookAndFeel());
    EXPECT_EQ (&processor->GetKnob (2)->getLookAndFeel(), &processor->GetKnob (19)->getLookAndFeel());
    EXPECT_EQ (&processor->GetKnob (0)->getLookAndFeel(), &processor->GetKnob (18)->getLookAndFeel());
    EXPECT_FALSE (KnobHasFilmStripLook (20));

    auto* needleKnob = processor->GetKnob (35);
    EXPECT_EQ (needleKnob->getMinimum(), -32.0);
    EXPECT_EQ (needleKnob->getMaximum(), 0.0);
    EXPECT_EQ (needleKnob->getValue(), 0.0);
}

TEST_F (EditorTest, ClosingWhileTheLoaderDecodesStopsItAndNothingIsSetAfterwards)
{
    probe->HoldAt (SkinPictures::MeterFaceName (5));
    auto editor = Open();
    ASSERT_TRUE (probe->WaitUntilHeld());

    CloseWhileTheHeldDecodeEnds (editor);

    // The loader had ended when the destructor returned, and decoded nothing after it saw
    // the window close.
    const int decoded = probe->decodes.load();
    EXPECT_EQ (probe->finishedDecodes.load(), decoded);
    EXPECT_FALSE (processor->IsEditorOpen());

    // Hand-overs still queued find the editor gone. The knob strip may have been decoded
    // beside the loader, but it was neither kept nor handed over.
    PumpMessagesUntil ([] { return false; }, 300);
    EXPECT_EQ (probe->decodes.load(), decoded);
    EXPECT_LE (probe->stripCalls.load(), 1);
    EXPECT_FALSE (Data().cachedImageValid.load());
    EXPECT_FALSE (KnobHasFilmStripLook (0));
    EXPECT_EQ (processor->GetKnob (35)->getMinimum(), 0.0);
    EXPECT_NE (Data().editorPage.load(), connectingPage);
}

TEST_F (EditorTest, HandOversArrivingAfterTheEditorIsGoneDoNothing)
{
    auto editor = Open();

    // The loader has kept the knob strip and hands the rest over, but the message thread
    // has not run any of it yet.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (! Data().cachedImageValid.load() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    ASSERT_TRUE (Data().cachedImageValid.load());
    editor.reset();

    PumpMessagesUntil ([] { return false; }, 300);
    EXPECT_TRUE (Data().cachedImageValid.load());
    EXPECT_FALSE (KnobHasFilmStripLook (0));
    EXPECT_EQ (processor->GetKnob (35)->getMinimum(), 0.0);
    EXPECT_NE (Data().editorPage.load(), connectingPage);
}

// Only an instance's first window decodes the knob strip, the largest picture: beside the
// pictures before it rather than after them, and the loader takes that one decode.
TEST_F (EditorTest, TheFirstWindowDecodesTheKnobStripBesideTheOtherPictures)
{
    probe->HoldAt (SkinPictures::MeterFaceName (5));
    auto editor = Open();
    ASSERT_TRUE (probe->WaitUntilHeld());

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (probe->stripCalls.load() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_EQ (probe->stripCalls.load(), 1) << "the strip waits for the meter faces";
    // Kept and handed over only in its turn.
    EXPECT_FALSE (Data().cachedImageValid.load());
    EXPECT_FALSE (KnobHasFilmStripLook (0));

    probe->Release();
    ASSERT_TRUE (Loaded (*editor));
    EXPECT_EQ (probe->stripCalls.load(), 1);
    EXPECT_TRUE (Data().cachedImageValid.load());
    EXPECT_TRUE (KnobHasFilmStripLook (0));
}

TEST_F (EditorTest, AnEditorClosedAtOnceReturnsWithoutWaitingForTheMessageThread)
{
    for (int round = 0; round < 5; ++round)
        Open().reset();

    PumpMessagesUntil ([] { return false; }, 200);
    EXPECT_FALSE (processor->IsEditorOpen());
    EXPECT_FALSE (KnobHasFilmStripLook (0));
}

TEST_F (EditorTest, ASecondEditorOfTheInstanceTakesTheKnobStripItKept)
{
    OpenLoaded().reset();
    auto second = OpenLoaded();

    EXPECT_EQ (probe->stripCalls.load(), 1);
    EXPECT_TRUE (KnobHasFilmStripLook (0));

    // Another instance asks for the strip of its own (the process shares one, below).
    QuellmarindovastrelProcessor other;
    auto otherEditor = OpenOn (other);
    ASSERT_TRUE (Loaded (*otherEditor));
    EXPECT_EQ (probe->stripCalls.load(), 2);
}

// The load animation's strip is decoded once for the process, by the first editor's loader
// rather than on the message thread; later editors draw it from their first paint, until the
// last editor has gone.
TEST_F (EditorTest, EditorsShareOneLoadAnimationStripDecodedByTheFirstLoader)
{
    const auto animationOf = [] (Editor& editor) -> juce::Component&
    { return *editor.findChildWithID ("loadAnimationKnob"); };
    const int decodesBefore = SkinPictures::LoadAnimationDecodeCount();

    auto first = OpenLoaded();
    ASSERT_TRUE (SkinPictures::LoadAnimationIfDecoded().isValid());
    EXPECT_EQ (SkinPictures::LoadAnimationDecodeCount() - decodesBefore, 1);
    EXPECT_FALSE (WidgetTestSupport::IsBlank (WidgetTestSupport::Render (animationOf (*first))));

    // Another instance's editor, before its loader has handed anything over.
    QuellmarindovastrelProcessor other;
    auto second = OpenOn (other);
    EXPECT_FALSE (WidgetTestSupport::IsBlank (WidgetTestSupport::Render (animationOf (*second))));
    ASSERT_TRUE (Loaded (*second));
    QuellmarindovastrelProcessor another;
    auto third = OpenOn (another);
    ASSERT_TRUE (Loaded (*third));
    EXPECT_EQ (SkinPictures::LoadAnimationDecodeCount() - decodesBefore, 1);

    first.reset();
    second.reset();
    EXPECT_TRUE (SkinPictures::LoadAnimationIfDecoded().isValid()) << "released while an editor shows it";
    third.reset();
    PumpMessagesUntil ([] { return false; }, 100);
    EXPECT_FALSE (SkinPictures::LoadAnimationIfDecoded().isValid()) << "kept after the last editor";
}

// The loader hands the decoded strip over through the message queue; a window closed before
// that hand-over ran leaves it queued, and the strip must still go with the last window.
TEST_F (EditorTest, TheLoadAnimationStripGoesWithTheLastWindowThoughItsHandOverNeverRan)
{
    ASSERT_FALSE (SkinPictures::LoadAnimationIfDecoded().isValid()) << "kept by an earlier test";
    probe->HoldAt (SkinPictures::frontPanel); // the loader's next decode after the strip
    auto editor = Open();
    ASSERT_TRUE (probe->WaitUntilHeld());
    ASSERT_TRUE (SkinPictures::LoadAnimationIfDecoded().isValid());

    CloseWhileTheHeldDecodeEnds (editor);

    PumpMessagesUntil ([] { return false; }, 300);
    EXPECT_FALSE (SkinPictures::LoadAnimationIfDecoded().isValid()) << "kept after the last window";
}

// The process's fonts are set up on a thread of their own while an instance lives, from
// the instance's clock passes on: a probe instance that a host makes and ends at once
// begins nothing that its end would wait for. The window then finds the fonts ready.
TEST_F (EditorTest, AnInstancesClockPassesSetTheFontsUpBeforeItsWindowOpens)
{
    FontWarmUp::ResetForTests(); // the fixture's instance has had no clock pass yet

    std::make_unique<QuellmarindovastrelProcessor>().reset();
    EXPECT_FALSE (FontWarmUp::HasRunForTests());
    EXPECT_FALSE (FontWarmUp::IsThreadOwnedForTests());

    ASSERT_TRUE (PumpMessagesUntil ([] { return FontWarmUp::HasRunForTests(); }, 120000));
    auto editor = Open();
    ASSERT_NE (FontWarmUp::WarmedFaceForTests(), nullptr);
    EXPECT_EQ (juce::Font().getTypefacePtr().get(), FontWarmUp::WarmedFaceForTests());

    // The last instance to go leaves no thread behind.
    editor.reset();
    processor.reset();
    EXPECT_FALSE (FontWarmUp::IsThreadOwnedForTests());
}

// A window made before any warm-up sets the fonts up itself, and no warm-up begins after
// it: one would run beside the window's look-and-feels.
TEST_F (EditorTest, AWindowOpenedBeforeTheFirstClockPassKeepsTheFontWarmUpFromBeginning)
{
    FontWarmUp::ResetForTests();
    auto editor = Open();

    PumpMessagesUntil ([] { return false; }, 300);
    EXPECT_FALSE (FontWarmUp::HasRunForTests());
    EXPECT_FALSE (FontWarmUp::IsThreadOwnedForTests());
}

TEST_F (EditorTest, BothWorkersLogTheirStartAndEnd)
{
    LogDetail::FixLogFileNameForTests ("01-01-2026.txt");
    OpenLoaded().reset();

    const auto log = ReadBytes (folders.ProductFolder().getChildFile ("01-01-2026.txt"));
    for (const char* line : { "0:::Async images Thread started:::", "0:::Async images Thread ended:::",
                              "0:::Call Home Thread started:::", "0:::Call Home Thread ended:::" })
        EXPECT_NE (log.find (line), std::string::npos) << line;
}

TEST_F (EditorTest, KnobsAndImageButtonsSurviveTheEditor)
{
    std::set<MyImageButton*> buttons;
    {
        auto editor = OpenLoaded();
        for (auto* child : editor->getChildren())
            if (auto* button = dynamic_cast<MyImageButton*> (child))
                buttons.insert (button);
        ASSERT_EQ (buttons.size(), 2u);
    }

    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (processor->GetKnob (i)->getParentComponent(), nullptr) << i;
    for (auto* button : buttons)
        EXPECT_EQ (button->getParentComponent(), nullptr);
    // The knobs keep drawing with the looks the processor took over.
    EXPECT_TRUE (KnobHasFilmStripLook (0));

    auto again = OpenLoaded();
    for (auto* button : buttons)
        EXPECT_EQ (button->getParentComponent(), again.get());
    EXPECT_EQ (processor->GetKnob (7)->getParentComponent(), again.get());
}

TEST_F (EditorTest, ThePageLoaderLeavesAloneStaysAndTheTimerWaitsForTheLoader)
{
    probe->HoldAt (SkinPictures::frontPanel);
    auto editor = Open();
    ASSERT_TRUE (probe->WaitUntilHeld());

    // While loading, a requested page is still applied, nothing else.
    Data().sizeChanged = true;
    RequestPage (*editor, Data(), EditorPages::keptByLoader);
    EXPECT_EQ (editor->GetPage(), EditorPages::keptByLoader);
    EXPECT_TRUE (Data().sizeChanged.load());

    probe->Release();
    ASSERT_TRUE (Loaded (*editor));
    EXPECT_EQ (editor->GetPage(), EditorPages::keptByLoader);
    EXPECT_EQ (Data().editorPage.load(), EditorPages::keptByLoader);
}

//==============================================================================
TEST_F (EditorTest, ConnectingPageTurnsUntilTheSearchEndsThenShowsTheResult)
{
    WaitForTheDeviceSearch();
    auto editor = OpenLoaded();
    ShowPage (*editor);
    EXPECT_EQ (VisibleChildren (*editor), (std::set<juce::String> { "loadAnimationKnob", "knob19" }));

    auto* animation = dynamic_cast<juce::Slider*> (editor->findChildWithID ("loadAnimationKnob"));
    Data().deviceSearchPending = true;
    editor->timerCallback();
    const double first = animation->getValue();
    editor->timerCallback();
    EXPECT_NEAR (animation->getValue() - first, 0.008, 1e-6);
    EXPECT_EQ (editor->GetPage(), connectingPage);

    Data().deviceSearchPending = false;
    Data().deviceConnected = false;
    editor->timerCallback();
    EXPECT_EQ (editor->GetPage(), EditorPages::addressEntry);
    EXPECT_EQ (Data().editorPage.load(), EditorPages::addressEntry);
    EXPECT_TRUE (Data().layoutRefreshRequest.load());

    ShowPage (*editor);
    EXPECT_EQ (VisibleChildren (*editor),
               (std::set<juce::String> { "okButton", "ipFields0", "ipFields1", "ipFields2", "ipFields3",
                                         "statusLabels2", "sadFacePicture", "knob19" }));
    // The address fields and "Ok" stay above everything, even a child brought forward later.
    editor->findChildWithID ("sadFacePicture")->toFront (false);
    EXPECT_TRUE (editor->getChildren().getLast()->isAlwaysOnTop());

    Data().deviceConnected = true;
    RequestPage (*editor, Data(), connectingPage);
    EXPECT_EQ (editor->GetPage(), stereoPage);
}

TEST_F (EditorTest, EachPageChangeSkipsOnePaintThenShowsThePage)
{
    auto editor = OpenLoaded();
    Data().deviceMode = 3;
    Data().meterFace = 7;

    RequestPage (*editor, Data(), stereoPage);
    const auto before = VisibleChildren (*editor);
    PaintOnce (*editor);
    EXPECT_EQ (VisibleChildren (*editor), before);

    PaintOnce (*editor);
    const auto stereo = VisibleChildren (*editor);
    for (const char* id : { "presetsButton", "dualMonoButton", "frontPanelFrame", "overlayFrameTop", "imageButton",
                            "meterImagesLeft7", "modeNamesLeft3", "needleLeft", "needleShadowLeft" })
        EXPECT_EQ (stereo.count (id), 1u) << id;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (stereo.count ("knob" + juce::String (i)), 1u) << i;
    for (const char* id : { "stereoButton", "loadAnimationKnob", "knob8", "homeButton", "okButton", "presetPage",
                            "addressFaceLeft", "needleShadowRight", "meterImagesRight7", "overlayFrameBottom" })
        EXPECT_EQ (stereo.count (id), 0u) << id;

    // The timer's pass keeps "Stereo" hidden on the stereo page, where "DualMono" is in front.
    editor->timerCallback();
    EXPECT_FALSE (Visible (*editor, "stereoButton"));
    EXPECT_TRUE (Visible (*editor, "dualMonoButton"));

    editor->buttonClicked (&ButtonOf (*editor, "presetsButton"));
    EXPECT_EQ (editor->GetPage(), presetsPage);
    ShowPage (*editor);
    EXPECT_EQ (VisibleChildren (*editor), (std::set<juce::String> { "presetPage", "homeButton" }));

    editor->buttonClicked (&ButtonOf (*editor, "homeButton"));
    EXPECT_EQ (editor->GetPage(), stereoPage);
    ShowPage (*editor);
    EXPECT_TRUE (Visible (*editor, "presetsButton"));
    EXPECT_FALSE (Visible (*editor, "presetPage"));
}

// Each window counts its own page changes: the paints of a window on another page are
// none of them, so two windows that redraw side by side both keep drawing.
TEST_F (EditorTest, TwoEditorsOnDifferentPagesBothDrawEveryPaint)
{
    auto editor = OpenLoaded();
    QuellmarindovastrelProcessor other;
    auto otherEditor = OpenOn (other);
    ASSERT_TRUE (Loaded (*otherEditor));

    RequestPage (*editor, Data(), EditorPages::addressEntry);
    RequestPage (*otherEditor, other.GetGlobalData(), presetsPage);
    EXPECT_FALSE (PaintOnce (*editor)) << "the first paint after a page change draws nothing";
    EXPECT_FALSE (PaintOnce (*otherEditor)) << "the first paint after a page change draws nothing";

    for (int round = 0; round < 3; ++round)
    {
        EXPECT_TRUE (PaintOnce (*editor)) << round;
        EXPECT_TRUE (PaintOnce (*otherEditor)) << round;
    }

    // A page change of one window still skips exactly one paint of that window alone.
    RequestPage (*otherEditor, other.GetGlobalData(), EditorPages::addressEntry);
    EXPECT_TRUE (PaintOnce (*editor));
    EXPECT_FALSE (PaintOnce (*otherEditor));
    EXPECT_TRUE (PaintOnce (*otherEditor));
}

// Counts what a paint of an unchanged page must never do: show, hide or restack a child.
// Each repaints, and a paint that asks for the next one keeps the window drawing on every
// display refresh, which held the needle's turn back and cost a share of a core.
class ChildChanges : private juce::ComponentListener
{
public:
    explicit ChildChanges (juce::Component& parent) : watched (parent)
    {
        watched.addComponentListener (this);
        for (auto* child : watched.getChildren())
            child->addComponentListener (this);
    }

    ~ChildChanges() override
    {
        watched.removeComponentListener (this);
        for (auto* child : watched.getChildren())
            child->removeComponentListener (this);
    }

    std::vector<juce::String> seen;

private:
    void componentVisibilityChanged (juce::Component& child) override
    {
        seen.push_back ("shown/hidden " + child.getComponentID());
    }
    void componentChildrenChanged (juce::Component&) override { seen.push_back ("restacked"); }

    juce::Component& watched;
};

TEST_F (EditorTest, APaintOfAnUnchangedPageNeitherShowsNorHidesNorRestacksAChild)
{
    struct Case
    {
        const char* name;
        int page;
        int mode;
    };
    const Case cases[] = { { "stereo", stereoPage, 3 },
                           { "device address", stereoPage, 12 },
                           { "dual mono", dualMonoPage, 3 },
                           { "address entry", EditorPages::addressEntry, 3 } };

    auto editor = OpenLoaded();
    Data().SetIP ("192.168.1.20");
    Data().meterFace = 7;
    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        Data().deviceMode = row.mode;
        RequestPage (*editor, Data(), row.page);
        ShowPage (*editor);
        editor->timerCallback();
        PaintOnce (*editor);

        const ChildChanges changes (*editor);
        for (int frame = 0; frame < 3; ++frame)
        {
            editor->timerCallback();
            PaintOnce (*editor);
        }
        EXPECT_EQ (changes.seen, std::vector<juce::String>());
    }
}

TEST_F (EditorTest, AddressModeShowsTheDeviceAddressInsteadOfTheMeter)
{
    auto editor = OpenLoaded();
    Data().SetIP ("192.168.1.20");
    Data().deviceMode = 12;

    RequestPage (*editor, Data(), stereoPage);
    ShowPage (*editor);

    EXPECT_TRUE (Visible (*editor, "addressFaceLeft"));
    EXPECT_TRUE (Visible (*editor, "addressOctetLabelsLeft0"));
    EXPECT_TRUE (Visible (*editor, "macPairLabelsLeft5"));
    EXPECT_FALSE (Visible (*editor, "needleLeft"));
    EXPECT_FALSE (Visible (*editor, "needleShadowLeft"));
    EXPECT_FALSE (Visible (*editor, "meterImagesLeft10"));
    EXPECT_EQ (dynamic_cast<juce::Label*> (editor->findChildWithID ("addressOctetLabelsLeft0"))->getText(),
               juce::String (Data().GetDisplayText (0)));

    // The display lies under the overlay frame, whose windows show it, with only the row's
    // clip LEDs between them, which light over the display's lamp sockets.
    auto& children = editor->getChildren();
    const int frame = children.indexOf (editor->findChildWithID ("overlayFrameTop"));
    const int label = children.indexOf (editor->findChildWithID ("macPairLabelsLeft5"));
    ASSERT_LT (label, frame);
    for (int i = label + 1; i < frame; ++i)
        EXPECT_TRUE (children[i]->getComponentID().contains ("LedsLeft")) << children[i]->getComponentID();
}

TEST_F (EditorTest, DualMonoDoublesTheWindowAndStereoShrinksItAgain)
{
    auto editor = OpenLoaded();
    Data().deviceMode = 3;
    RequestPage (*editor, Data(), stereoPage);
    processor->GetKnob (2)->setValue (5.0, juce::dontSendNotification);

    editor->buttonClicked (&ButtonOf (*editor, "dualMonoButton"));
    EXPECT_EQ (editor->GetPage(), dualMonoPage);
    EXPECT_TRUE (Data().dualMono.load());
    EXPECT_TRUE (GlobalData::Take (Data().dualMonoOnRequest));
    EXPECT_EQ (editor->getHeight(), 481);
    EXPECT_EQ (processor->GetKnob (19)->getValue(), 5.0);

    ShowPage (*editor);
    for (const char* id : { "overlayFrameBottom", "needleRight", "meterImagesRight10", "modeNamesRight3" })
        EXPECT_TRUE (Visible (*editor, id)) << id;
    EXPECT_FALSE (Visible (*editor, "needleShadowRight"));
    EXPECT_TRUE (Visible (*editor, "knob15"));
    EXPECT_FALSE (Visible (*editor, "knob16"));

    // The timer's pass on the dual-mono page copies knob 19 to knob 2.
    processor->GetKnob (19)->setValue (9.0, juce::dontSendNotification);
    editor->timerCallback();
    EXPECT_EQ (processor->GetKnob (2)->getValue(), 9.0);
    EXPECT_FALSE (Visible (*editor, "dualMonoButton"));
    EXPECT_TRUE (Visible (*editor, "stereoButton"));

    editor->buttonClicked (&ButtonOf (*editor, "stereoButton"));
    EXPECT_EQ (editor->GetPage(), stereoPage);
    EXPECT_FALSE (Data().dualMono.load());
    EXPECT_TRUE (Data().dualMonoOffRequest.load());
    EXPECT_EQ (editor->getHeight(), 240);
}

TEST_F (EditorTest, TheStereoPageMovesOnToDualMonoWhenTheProcessorSwitchedItOn)
{
    auto editor = OpenLoaded();
    RequestPage (*editor, Data(), stereoPage);

    Data().dualMono = true;
    editor->timerCallback();
    EXPECT_EQ (editor->GetPage(), dualMonoPage);
    EXPECT_EQ (editor->getHeight(), 481);

    Data().dualMonoOffEditorRequest = true;
    editor->timerCallback();
    EXPECT_EQ (editor->GetPage(), stereoPage);
    EXPECT_FALSE (Data().dualMono.load());
    EXPECT_EQ (editor->getHeight(), 240);
}

TEST_F (EditorTest, ResizedFollowsTheSizeSettingAndKeepsTypedAddresses)
{
    auto editor = OpenLoaded();
    auto* field = dynamic_cast<juce::TextEditor*> (editor->findChildWithID ("ipFields1"));
    field->setText ("168");

    Data().guiSize = 5.0f;
    Data().sizeChanged = true;
    editor->timerCallback();
    EXPECT_EQ (editor->getWidth(), 4800);
    EXPECT_EQ (editor->getHeight(), 1314);
    EXPECT_EQ (field->getText(), "168");
    EXPECT_EQ (field->getBounds(), juce::Rectangle<int> (2040, 1140, 300, 120));
    EXPECT_EQ (processor->GetKnob (0)->getBounds(), juce::Rectangle<int> (582, 240, 360, 360));

    // Exactly 20 leaves everything as it was.
    Data().guiSize = 20.0f;
    editor->resized();
    EXPECT_EQ (editor->getWidth(), 4800);

    Data().guiSize = 0.0f;
    editor->resized();
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 800, 219));
    EXPECT_EQ (editor->findChildWithID ("needleShadowLeft")->getWidth(), 1);
    auto& children = editor->getChildren();
    EXPECT_EQ (children.getFirst()->getComponentID(), "frontPanelFrame");
    EXPECT_EQ (children.indexOf (editor->findChildWithID ("outLedsRight1")),
               children.indexOf (editor->findChildWithID ("overlayFrameTop")) - 1);
}
TEST_F (EditorTest, TheStereoPageFollowsTheHostKnobsMarkersAndClipLeds)
{
    auto editor = OpenLoaded();
    RequestPage (*editor, Data(), stereoPage);
    ShowPage (*editor);

    // A changed value moves its knob; one held back by the send step or the device does not;
    // a knob in the user's hand keeps the user's value. Every flag read is cleared.
    auto* dragged = processor->GetKnob (5);
    dragged->setValue (0.25, juce::dontSendNotification);
    dragged->startedDragging();
    for (int i : { 1, 4, 5 })
    {
        Data().knobValue[static_cast<size_t> (i)] = 0.5f;
        Data().knobChanged[static_cast<size_t> (i)] = true;
    }
    Data().knobChanged[24] = true;
    Data().manualOverwriteFlags[3] = true;
    Data().knobValue[20] = 0b01001000; // IN red, OUT amber

    editor->timerCallback();
    dragged->stoppedDragging();

    EXPECT_EQ (processor->GetKnob (1)->getValue(), 0.5);
    EXPECT_NE (processor->GetKnob (4)->getValue(), 0.5);
    EXPECT_EQ (dragged->getValue(), 0.25);
    for (int flag : { 1, 4, 5, 24 })
        EXPECT_FALSE (Data().knobChanged[static_cast<size_t> (flag)].load()) << flag;

    EXPECT_TRUE (Visible (*editor, "overwriteMarkers3"));
    EXPECT_FALSE (Visible (*editor, "overwriteMarkers2"));
    EXPECT_FALSE (Visible (*editor, "inLedsLeft0"));
    EXPECT_TRUE (Visible (*editor, "inLedsLeft1"));
    EXPECT_TRUE (Visible (*editor, "outLedsLeft0"));
    EXPECT_FALSE (Visible (*editor, "outLedsLeft1"));
    // A newly lit LED goes directly under the overlay frame.
    auto& children = editor->getChildren();
    EXPECT_EQ (children.indexOf (editor->findChildWithID ("outLedsLeft0")),
               children.indexOf (editor->findChildWithID ("overlayFrameTop")) - 1);
    // Every paint puts the meter face back under the frame; a lit LED stays above it.
    ShowPage (*editor);
    const auto face = editor->findChildWithID ("meterImagesLeft" + juce::String (Data().GetMeter()));
    ASSERT_NE (face, nullptr);
    EXPECT_GT (children.indexOf (editor->findChildWithID ("outLedsLeft0")), children.indexOf (face));
    EXPECT_GT (children.indexOf (editor->findChildWithID ("inLedsLeft1")), children.indexOf (face));

    // Both bits of a group light neither LED.
    Data().knobValue[20] = 0b11001100;
    editor->timerCallback();
    for (const char* id : { "inLedsLeft0", "inLedsLeft1", "outLedsLeft0", "outLedsLeft1" })
        EXPECT_FALSE (Visible (*editor, id)) << id;

    // The needle turns with value 35 about a point below it.
    Data().knobValue[35] = 0.0f;
    editor->timerCallback();
    auto* needle = editor->findChildWithID ("needleLeft");
    EXPECT_FALSE (needle->getTransform().isIdentity());
}
// What each window last did to its clip LEDs is its own: a window that opens while the
// device reports a clip, or a second instance whose device clips the same way, lights its
// LEDs on its first pass.
TEST_F (EditorTest, AWindowLightsTheClipLedsTheDeviceReportsOnItsFirstPass)
{
    const auto showsRedInAndAmberOut = [] (Editor& editor)
    {
        return Visible (editor, "inLedsLeft1") && Visible (editor, "outLedsLeft0") &&
               ! Visible (editor, "inLedsLeft0") && ! Visible (editor, "outLedsLeft1");
    };
    Data().knobValue[20] = 0b01001000; // IN red, OUT amber

    auto editor = OpenLoaded();
    RequestPage (*editor, Data(), stereoPage);
    ShowPage (*editor);
    editor->timerCallback();
    EXPECT_TRUE (showsRedInAndAmberOut (*editor));

    QuellmarindovastrelProcessor other;
    other.GetGlobalData().knobValue[20] = 0b01001000;
    auto otherEditor = OpenOn (other);
    ASSERT_TRUE (Loaded (*otherEditor));
    RequestPage (*otherEditor, other.GetGlobalData(), stereoPage);
    ShowPage (*otherEditor);
    otherEditor->timerCallback();
    EXPECT_TRUE (showsRedInAndAmberOut (*otherEditor)) << "the second instance's window";

    // Reopened while the clip is still reported.
    editor.reset();
    editor = OpenLoaded();
    RequestPage (*editor, Data(), stereoPage);
    ShowPage (*editor);
    editor->timerCallback();
    EXPECT_TRUE (showsRedInAndAmberOut (*editor)) << "the reopened window";
}

// An LED keeps what it shows across pages: switching between stereo and dual mono, which
// read the clip bits differently, and leaving for a page that hides every LED, never leave
// one lit or dark against the clip value.
TEST_F (EditorTest, ClipLedsFollowTheClipValueAcrossModeSwitchesAndPagesThatHideThem)
{
    const char* rowOne[] = { "inLedsLeft0", "inLedsLeft1", "outLedsLeft0", "outLedsLeft1" };
    const char* rowTwo[] = { "inLedsRight0", "inLedsRight1", "outLedsRight0", "outLedsRight1" };
    struct Step
    {
        int page;
        int clip;
        std::set<juce::String> lit; // of the LEDs the page shows
    };
    // Stereo reads row 1 from bits 2-3 and 6-7; dual mono reads row 1 from bits 0-1 and 4-5
    // and row 2 from bits 2-3 and 6-7.
    const Step steps[] = {
        { stereoPage, 0b00000000, {} },
        { dualMonoPage, 0b00000010, { "inLedsLeft1" } },
        { stereoPage, 0b00000010, {} },
        { dualMonoPage, 0b00001000, { "inLedsRight1" } },
        { stereoPage, 0b00001000, { "inLedsLeft1" } },
        { dualMonoPage, 0b00001000, { "inLedsRight1" } },
        { stereoPage, 0b01001000, { "inLedsLeft1", "outLedsLeft0" } },
        { presetsPage, 0b01001000, {} },
        { stereoPage, 0b01001000, { "inLedsLeft1", "outLedsLeft0" } },
        { dualMonoPage, 0b00010001, { "inLedsLeft0", "outLedsLeft0" } },
        { presetsPage, 0b00010001, {} },
        { dualMonoPage, 0b00010001, { "inLedsLeft0", "outLedsLeft0" } },
    };

    auto editor = OpenLoaded();
    for (size_t s = 0; s < std::size (steps); ++s)
    {
        const auto& step = steps[s];
        SCOPED_TRACE (testing::Message() << "step " << s);
        Data().knobValue[20] = static_cast<float> (step.clip);
        RequestPage (*editor, Data(), step.page);
        ShowPage (*editor);
        editor->timerCallback();

        std::set<juce::String> lit;
        for (const auto* id : rowOne)
            if (Visible (*editor, id))
                lit.insert (id);
        if (step.page == dualMonoPage)
            for (const auto* id : rowTwo)
                if (Visible (*editor, id))
                    lit.insert (id);
        EXPECT_EQ (lit, step.lit);
    }
}

//==============================================================================
// With the skin compiled into the module.
TEST_F (EditorTest, TheRealSkinReachesEveryWidgetAndTheKnobStripIsSharedByTheInstances)
{
    Editor::SetSkinSourceForTests ({});
    const int decodesBefore = SkinPictures::KnobStripDecodeCount();

    auto editor = OpenLoaded();
    Data().guiSize = 0.1f;
    RequestPage (*editor, Data(), stereoPage);
    ShowPage (*editor);

    for (const char* id : { "frontPanelFrame", "overlayFrameTop", "meterImagesLeft10", "meterImagesRight22",
                            "modeNamesRight11", "addressFaceLeft", "sadFacePicture", "inLedsLeft0" })
    {
        auto* child = editor->findChildWithID (id);
        ASSERT_NE (child, nullptr) << id;
        EXPECT_FALSE (WidgetTestSupport::IsBlank (WidgetTestSupport::Render (*child))) << id;
    }

    const auto strip = Data().GetCachedImage();
    EXPECT_EQ (strip.getWidth(), 250);
    EXPECT_EQ (strip.getHeight(), 45000);
    EXPECT_TRUE (KnobHasFilmStripLook (0));

    // Another instance draws from the same pixels; the process decoded the strip at most once.
    QuellmarindovastrelProcessor other;
    auto otherEditor = OpenOn (other);
    ASSERT_TRUE (Loaded (*otherEditor));
    EXPECT_EQ (other.GetGlobalData().GetCachedImage().getPixelData(), strip.getPixelData());
    EXPECT_LE (SkinPictures::KnobStripDecodeCount() - decodesBefore, 1);

    // Every other picture is one decode for all windows too; the right row's faces still
    // have pixels of their own.
    const auto face = [] (Editor& e, const char* id)
    { return dynamic_cast<FixedSizePicture*> (e.findChildWithID (id))->GetImage(); };
    for (const char* id : { "meterImagesLeft10", "meterImagesRight10", "modeNamesLeft3", "meterImagesRight22" })
    {
        ASSERT_TRUE (face (*editor, id).isValid()) << id;
        EXPECT_EQ (face (*editor, id).getPixelData(), face (*otherEditor, id).getPixelData()) << id;
    }
    EXPECT_NE (face (*editor, "meterImagesLeft10").getPixelData(), face (*editor, "meterImagesRight10").getPixelData());

    // So are the pictures of the connecting page, where all windows but one may wait, and the
    // preset page's background, which every window decodes as it opens: decoded for each
    // window, these cost some 15 MiB a window.
    for (const char* id : { "addressFaceLeft", "addressFaceRight", "sadFacePicture" })
    {
        ASSERT_TRUE (face (*editor, id).isValid()) << id;
        EXPECT_EQ (face (*editor, id).getPixelData(), face (*otherEditor, id).getPixelData()) << id;
    }
    const auto background = [] (Editor& e)
    { return dynamic_cast<PresetMain*> (e.findChildWithID ("presetPage"))->GetPictures().GetBackground(); };
    ASSERT_TRUE (MessagePump::PumpMessagesUntil (
        [&] { return background (*editor).isValid() && background (*otherEditor).isValid(); }));
    EXPECT_EQ (background (*editor).getPixelData(), background (*otherEditor).getPixelData());
}
} // namespace
