// Where the keyboard goes after a click, in a real window on an X server of the test's own.
// A window manager's part is played through the window's own focus events: it focuses the
// host's window for the click (the window loses the keyboard) and the keyboard comes back
// once the framework has taken it for the click (the window regains it), in the order a
// desktop delivers them.

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "MessagePump.h"
#include "PresetTestSupport.h"
#include "editor/KeyboardFollowsClicks.h"
#include "platform/QueuedWindowEvents.h"

namespace
{
// Three fields in a window of its own; the first one holds the keyboard.
class FieldsWindow : public juce::Component
{
public:
    explicit FieldsWindow (bool followClicks)
    {
        for (size_t i = 0; i < fields.size(); ++i)
        {
            fields[i].setBounds (10 + 110 * static_cast<int> (i), 10, 100, 24);
            addAndMakeVisible (fields[i]);
        }
        if (followClicks)
            follower = std::make_unique<KeyboardFollowsClicks> (*this);

        setBounds (100, 100, 340, 44);
        PresetTestSupport::IgnoreXErrors();
        addToDesktop (0);
        setVisible (true);
    }

    ~FieldsWindow() override
    {
        follower.reset();
        removeFromDesktop();
    }

    juce::ComponentPeer& peer() const { return *getPeer(); }

    // The framework's own handling of a left click at the field's centre.
    void click (size_t field)
    {
        const auto at = fields[field].getBounds().getCentre().toFloat();
        const auto time = juce::Time::currentTimeMillis();
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 time);
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 time + 50);
    }

    void press (const juce::KeyPress& key) { peer().handleKeyPress (key); }

    // The index of the field with the keyboard, -1 for none, once the posted focus
    // callbacks have run.
    int focusedField()
    {
        MessagePump::PumpMessagesUntil ([] { return false; }, 200);
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i].hasKeyboardFocus (false))
                return static_cast<int> (i);
        return -1;
    }

    std::array<juce::TextEditor, 3> fields;

private:
    std::unique_ptr<KeyboardFollowsClicks> follower;
};

class KeyboardFocusTest : public testing::Test
{
protected:
    void TearDown() override { window.reset(); }

    void open (bool followClicks)
    {
        window.reset();
        window = std::make_unique<FieldsWindow> (followClicks);
        ASSERT_TRUE (MessagePump::PumpMessagesUntil (
            [this]
            {
                if (! window->isShowing())
                    return false;
                window->peer().grabFocus();
                // The window's own focus events must all be in before the test plays the
                // window manager's: one left waiting in the display connection would hand
                // the keyboard back whenever it comes.
                return window->peer().isFocused() && ! QueuedWindowEvents::DispatchWaiting();
            }))
            << "the window never got the X input focus";
        window->fields[0].grabKeyboardFocus();
        ASSERT_EQ (window->focusedField(), 0);
    }

    // The window manager's focus for a click on the second field lands before the
    // framework takes the keyboard for the click; the window gets the keyboard back after.
    void clickSecondFieldUnderWindowManager()
    {
        window->peer().handleFocusLoss();
        window->click (1);
        window->peer().handleFocusGain();
    }

    std::unique_ptr<FieldsWindow> window;
};

TEST_F (KeyboardFocusTest, TheClickedFieldKeepsTheKeyboardWhenTheWindowGetsItBackAfterTheClick)
{
    // The framework alone gives the keyboard back to the field that had it before the click.
    ASSERT_NO_FATAL_FAILURE (open (false));
    clickSecondFieldUnderWindowManager();
    EXPECT_EQ (window->focusedField(), 0);

    ASSERT_NO_FATAL_FAILURE (open (true));
    clickSecondFieldUnderWindowManager();
    EXPECT_EQ (window->focusedField(), 1);
}

TEST_F (KeyboardFocusTest, TheKeyboardLostRightAfterTheClickIsTakenBack)
{
    // The window manager's focus for the click lands after the framework's: the window
    // loses the keyboard, and nothing of the window system gives it back.
    ASSERT_NO_FATAL_FAILURE (open (true));
    window->click (2);
    window->peer().handleFocusLoss();
    EXPECT_EQ (window->focusedField(), 2);
}

TEST_F (KeyboardFocusTest, TabAndShiftTabStillMoveTheKeyboardFromTheClickedField)
{
    ASSERT_NO_FATAL_FAILURE (open (true));
    clickSecondFieldUnderWindowManager();
    ASSERT_EQ (window->focusedField(), 1);

    window->press (juce::KeyPress (juce::KeyPress::tabKey));
    EXPECT_EQ (window->focusedField(), 2);

    // Back past the clicked field to the one the window itself hands the keyboard back to.
    const juce::KeyPress shiftTab (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);
    window->press (shiftTab);
    window->press (shiftTab);
    EXPECT_EQ (window->focusedField(), 0);
}

TEST_F (KeyboardFocusTest, AClickedFieldThatIsHiddenLetsTheWindowChoose)
{
    ASSERT_NO_FATAL_FAILURE (open (true));
    window->peer().handleFocusLoss();
    window->click (1);
    window->fields[1].setVisible (false);
    window->peer().handleFocusGain();

    EXPECT_EQ (window->focusedField(), 0);
}
} // namespace
