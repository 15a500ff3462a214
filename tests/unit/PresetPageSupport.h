#pragma once

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "MessagePump.h"
#include "PresetTestSupport.h"
#include "PresetTreeSupport.h"
#include "TempFolders.h"
#include "WidgetTestSupport.h"
#include "core/GlobalData.h"
#include "core/GlobalSettings.h"
#include "presets/PresetMain.h"

namespace PresetPageSupport
{
using namespace PresetTreeSupport;
using NameLabel = TableDemoComponent::EditableTextCustomComponent;
using Answer = PresetPageDialogs::Answer;

struct MenuItem
{
    int id;
    std::string text;
    bool enabled;

    bool operator== (const MenuItem& other) const
    {
        return id == other.id && text == other.text && enabled == other.enabled;
    }
};

inline void PrintTo (const MenuItem& item, std::ostream* stream)
{
    *stream << item.id << " \"" << item.text << "\"" << (item.enabled ? "" : " (disabled)");
}

inline std::vector<MenuItem> ItemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItem> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.push_back ({ it.getItem().itemID, it.getItem().text.toStdString(), it.getItem().isEnabled });
    return items;
}

// What the page would have shown on the desktop: its menus, questions and reveals, with the
// answers still to give.
struct StandInDesktop
{
    std::vector<std::pair<std::vector<MenuItem>, Answer>> menus;
    std::vector<std::pair<PresetPageDialogs::Question, Answer>> questions;
    std::vector<juce::File> reveals;

    PresetPageDialogs::StandIn Make()
    {
        return { [this] (const juce::PopupMenu& menu, Answer answer)
                 { menus.emplace_back (ItemsOf (menu), std::move (answer)); },
                 [this] (const PresetPageDialogs::Question& question, Answer answer)
                 { questions.emplace_back (question, std::move (answer)); },
                 [this] (const juce::File& file) { reveals.push_back (file); } };
    }
};

// A preset page over a temporary presets tree, at the editor's size for the scale 0.1
// (880 x 240), in a window of its own on the X server as a host shows it.
class PresetPageTest : public TempFoldersTest
{
protected:
    static constexpr const char* logName = "01-01-2026.txt";

    void SetUp() override { LogDetail::FixLogFileNameForTests (logName); }

    void Open (GlobalData& globalData, const GlobalSettings& globalSettings)
    {
        page = std::make_unique<PresetMain> (&globalSettings, &globalData);
        page->GetDialogs().ReplaceForTests (desktop.Make());
        page->setBounds (0, 0, 880, 240);
        ShowOnScreen();
        ASSERT_TRUE (WaitForBuilds (1)) << "column 0 appears";
    }

    // The names open for editing only where the user sees them, and an open name keeps its
    // text only while it has the keyboard focus: the page is shown, and its window takes
    // the X input focus as a host's window has it when the user works in it.
    void ShowOnScreen()
    {
        PresetTestSupport::IgnoreXErrors();
        page->addToDesktop (0);
        page->setVisible (true);
        ASSERT_TRUE (MessagePump::PumpMessagesUntil (
            [this]
            {
                auto* peer = page->getPeer();
                if (peer == nullptr || ! page->isShowing())
                    return false;
                peer->grabFocus();
                return peer->isFocused();
            }))
            << "the page's window is shown and has the keyboard focus";
    }

    void Open() { Open (data, settings); }

    // Runs the message loop until the page has built that many columns in all and no
    // listing or request waits.
    bool WaitForBuilds (int count)
    {
        return MessagePump::PumpMessagesUntil (
            [&] { return page->GetColumnsBuilt() >= count && page->IsSettled() && ! HasWaitingRequest(); });
    }

    // Runs an action and waits until it has led to one more column build.
    template <typename Action> bool AndWaitForBuild (Action&& action)
    {
        const int before = page->GetColumnsBuilt();
        action();
        return WaitForBuilds (before + 1);
    }

    // Lets the page's and the labels' timers run a few times, for checks that nothing happens.
    // Counted in ticks of a timer of their period, which the framework calls along with
    // theirs: on a loaded machine, painting the window can take the time that their ticks
    // would have had, but not their number.
    static void RunTicks (int ticks = 5)
    {
        struct TickCounter : juce::Timer
        {
            int count = 0;
            void timerCallback() override { ++count; }
        } counter;

        counter.startTimer (40);
        MessagePump::PumpMessagesUntil ([&] { return counter.count > ticks; });
    }

    bool HasWaitingRequest() const
    {
        const auto& state = page->GetState();
        return state.HasPendingRequest() || state.HasPendingNewFolder();
    }

    TableDemoComponent& Column (int column)
    {
        auto* component = page->GetColumn (column);
        EXPECT_NE (component, nullptr) << "column " << column;
        return *component;
    }

    std::vector<std::string> Names (int column)
    {
        std::vector<std::string> names;
        if (auto* component = page->GetColumn (column))
            for (const auto& entry : component->GetListing().entries)
                names.push_back (entry.name.toStdString());
        return names;
    }

    NameLabel* LabelFor (int column, const juce::String& name)
    {
        auto& table = Column (column).GetTable();
        const int row = Column (column).GetListing().FindRow (name);
        table.scrollToEnsureRowIsOnscreen (row);
        return dynamic_cast<NameLabel*> (table.getCellComponent (TableDemoComponent::nameColumnId, row));
    }

    static void Press (juce::Component& target, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        target.mouseDown (WidgetTestSupport::MouseEventFor (target, mods));
        target.mouseUp (WidgetTestSupport::MouseEventFor (target, mods));
    }

    // A click the window gets as from the mouse, so that the target also takes the
    // keyboard focus as it does from a user's click; twice in a row is a double click.
    static void Click (juce::Component& target, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        auto* peer = target.getPeer();
        ASSERT_NE (peer, nullptr) << "the target is on screen";
        const auto at = peer->getComponent().getLocalPoint (&target, juce::Point<float> (2.0f, 2.0f));
        const auto send = [&] (juce::ModifierKeys mods)
        {
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
        };
        send (button);
        send (juce::ModifierKeys());
    }

    static void RightPress (juce::Component& target) { Click (target, juce::ModifierKeys::rightButtonModifier); }

    // A right click below the rows of a column.
    void RightClickEmptyArea (int column)
    {
        auto& component = Column (column);
        component.backgroundClicked (
            WidgetTestSupport::MouseEventFor (component.GetTable(), juce::ModifierKeys::rightButtonModifier));
    }

    // Types into the open name and ends with the key; the editor takes the key on a later
    // message, so this waits until the name is closed.
    static void Type (NameLabel& label, const juce::String& text, int key = juce::KeyPress::returnKey)
    {
        auto* editor = label.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr) << "the name is open for editing";
        editor->setText (text, false);
        editor->keyPressed (juce::KeyPress (key));
        juce::Component::SafePointer<NameLabel> alive (&label);
        EXPECT_TRUE (MessagePump::PumpMessagesUntil ([alive] { return alive == nullptr || ! alive->isBeingEdited(); }));
    }

    juce::File At (const char* path) const { return root.getChildFile (path); }
    std::string Log() const { return ReadBytes (folders.ProductFolder().getChildFile (logName)); }

    GlobalSettings settings;
    GlobalData data { settings };
    const juce::File root = folders.documents.getChildFile ("Harvelt Audio Werkhaus/Presets/Quellmarindovastrel");
    StandInDesktop desktop;
    std::unique_ptr<PresetMain> page;
};
} // namespace PresetPageSupport
