// The editor as a screen reader sees it, through the framework's accessibility handlers, which the
// platforms' bridges (UI Automation, macOS accessibility) read: every element it lands on, in the
// faceplate's order, with its role, name, value and actions, and what its values do.
// GoogleTest before the X headers, which define None.
#include <gtest/gtest.h>

#include "WindowedEditorRig.h"

#include <editor/AccessibleReadings.h>

#include <iostream>

namespace
{
    using Role = juce::AccessibilityRole;

    const char* roleName (Role role)
    {
        switch (role)
        {
            case Role::button: return "button";
            case Role::toggleButton: return "toggleButton";
            case Role::comboBox: return "comboBox";
            case Role::slider: return "slider";
            case Role::staticText: return "staticText";
            case Role::label: return "label";
            case Role::editableText: return "editableText";
            case Role::group: return "group";
            case Role::window: return "window";
            case Role::unspecified: return "unspecified";
            default: return "other";
        }
    }

    /** Every element under a handler, depth first in the order a screen reader goes. */
    void walk (juce::AccessibilityHandler& handler, std::vector<juce::AccessibilityHandler*>& found)
    {
        for (auto* child : handler.getChildren())
        {
            found.push_back (child);
            walk (*child, found);
        }
    }

    std::vector<juce::AccessibilityHandler*> elementsOf (juce::Component& window)
    {
        std::vector<juce::AccessibilityHandler*> found;

        if (auto* root = window.getAccessibilityHandler())
            walk (*root, found);

        return found;
    }

    juce::String valueOf (const juce::AccessibilityHandler& h)
    {
        if (auto* value = h.getValueInterface())
            return value->getCurrentValueAsString();

        return {};
    }

    bool mentionsTheMouse (const juce::String& text)
    {
        for (const auto* word : { "drag", "click", "mouse", "hover" })
            if (text.containsIgnoreCase (word))
                return true;

        return false;
    }
}

TEST (ScreenReader, EveryElementInTheFaceplatesOrderWithItsRoleNameAndValue)
{
    WindowedEditorRig rig;
    ASSERT_TRUE (rig.displayStarted) << "Xvfb did not start";

    struct Expected
    {
        Role role;
        const char* title;
        const char* value;  // nullptr: none
    };

    // A knob's value box is its knob's until it is opened for typing (see below).
    const Expected expected[] = {
        { Role::comboBox, "Preset", "Default" },
        { Role::button, "SAVE", nullptr },
        { Role::button, "LOAD", nullptr },
        { Role::staticText, "Gain reduction", "0.0 dB" },
        { Role::staticText, "Input level", "-90.0 dBFS" },
        { Role::staticText, "Output level", "-90.0 dBFS" },
        { Role::toggleButton, "BYPASS", nullptr },
        { Role::slider, "Threshold", "-18.00 dB" },
        { Role::slider, "Ratio", "4.00:1" },
        { Role::slider, "Attack", "10.00 ms" },
        { Role::slider, "Release", "250.00 ms" },
        { Role::slider, "Makeup", "0.00 dB" },
        { Role::slider, "Mix", "1.00" },
    };

    const auto elements = elementsOf (rig.window);

    // What a screen reader reads for each, printed for a person to hear in their mind.
    std::cout << "The editor as a screen reader sees it:\n";

    for (const auto* e : elements)
        std::cout << "  " << roleName (e->getRole()) << " \"" << e->getTitle() << "\""
                  << (e->getValueInterface() != nullptr ? ", value \"" + valueOf (*e) + "\"" : juce::String())
                  << (e->getDescription().isNotEmpty() ? ", \"" + e->getDescription() + "\"" : juce::String()) << "\n";

    ASSERT_EQ (elements.size(), std::size (expected)) << "the captions and the corner handle are no elements of their own";

    for (size_t i = 0; i < elements.size(); ++i)
    {
        const auto& e = *elements[i];
        const auto& x = expected[i];
        SCOPED_TRACE (x.title);

        EXPECT_EQ (e.getRole(), x.role) << roleName (e.getRole());
        EXPECT_EQ (e.getTitle(), x.title);
        EXPECT_FALSE (e.isIgnored());

        if (x.value != nullptr)
        {
            ASSERT_NE (e.getValueInterface(), nullptr);
            EXPECT_EQ (valueOf (e), x.value);
        }

        EXPECT_FALSE (mentionsTheMouse (e.getDescription() + " " + e.getHelp())) << e.getDescription() << " / " << e.getHelp();

        // What a screen reader can do with each: the buttons and the menu are pressed, a value
        // box opened, a knob set; the readings are only read.
        const auto& actions = e.getActions();

        switch (x.role)
        {
            case Role::button:
            case Role::toggleButton:
                EXPECT_TRUE (actions.contains (juce::AccessibilityActionType::press));
                break;

            case Role::comboBox:
                EXPECT_TRUE (actions.contains (juce::AccessibilityActionType::press));
                EXPECT_TRUE (actions.contains (juce::AccessibilityActionType::showMenu));
                EXPECT_TRUE (e.getValueInterface()->isReadOnly());
                break;

            case Role::slider:
                EXPECT_FALSE (e.getValueInterface()->isReadOnly());
                EXPECT_TRUE (e.getDescription().isNotEmpty());
                EXPECT_TRUE (e.getHelp().contains ("Page Up")) << e.getHelp();
                break;

            case Role::staticText:
                EXPECT_TRUE (e.getValueInterface()->isReadOnly());
                break;

            default:
                break;
        }
    }

    // Opened for typing, the box has the keyboard, and a screen reader lands on it there (while it
    // is open nothing else can be reached): an edit named after its knob, holding the value.
    auto& box = EditorRig::textBox (rig.knob ("THRESHOLD"));
    box.showEditor();
    ASSERT_NE (box.getCurrentTextEditor(), nullptr);
    auto* edit = rig.window.getAccessibilityHandler()->getChildFocus();
    ASSERT_NE (edit, nullptr);
    EXPECT_EQ (edit->getRole(), Role::editableText) << roleName (edit->getRole());
    EXPECT_EQ (edit->getTitle(), "Threshold value");
    ASSERT_NE (edit->getTextInterface(), nullptr);
    EXPECT_EQ (edit->getTextInterface()->getText ({ 0, edit->getTextInterface()->getTotalNumCharacters() }), "-18.00 dB");
    box.hideEditor (true);
}

TEST (ScreenReader, AKnobSetThroughItsValueIsOneGestureAndTheMenuKeepsItsName)
{
    WindowedEditorRig rig;
    ASSERT_TRUE (rig.displayStarted) << "Xvfb did not start";

    const auto elements = elementsOf (rig.window);
    const auto find = [&] (const char* title) -> juce::AccessibilityHandler& {
        for (auto* e : elements)
            if (e->getTitle() == title)
                return *e;

        throw std::runtime_error ("no element " + std::string (title));
    };

    HostLog host (rig.processor);
    auto* threshold = find ("Threshold").getValueInterface();
    threshold->setValueAsString ("-20 dB");
    EXPECT_EQ (rig.value (ParameterIds::threshold), -20.0f);
    EXPECT_EQ (threshold->getCurrentValueAsString(), "-20.00 dB");
    EXPECT_EQ (host.events, (juce::StringArray { "begin threshold", "set threshold", "end threshold" }));

    // The menu is named "Preset" whatever it shows; what it shows is its value.
    auto& menu = find ("Preset");
    rig.editor().timerCallback();
    EXPECT_EQ (menu.getTitle(), "Preset");
    EXPECT_EQ (valueOf (menu), "User preset");

    rig.presetBox().setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (menu.getTitle(), "Preset");
    EXPECT_EQ (valueOf (menu), "Gentle bus");
}

// The readings follow what the faceplate shows, at most AccessibleReadings::updatesPerSecond
// times a second of the editor's ticks, so that a screen reader is not told of every tick.
TEST (ScreenReader, TheReadingsFollowTheMetersAFewTimesASecond)
{
    WindowedEditorRig rig;
    ASSERT_TRUE (rig.displayStarted) << "Xvfb did not start";
    auto& editor = rig.editor();
    editor.stopTimer();  // the test's ticks only

    const auto elements = elementsOf (rig.window);
    const auto valueNamed = [&] (const char* title) {
        for (auto* e : elements)
            if (e->getTitle() == title)
                return valueOf (*e);

        return juce::String ("(no element)");
    };

    // A second of ticks with the levels changing at every one.
    juce::StringArray inputs;
    rig.processor.meterGainReductionDb = 6.5f;

    for (int tick = 0; tick < Editor::meterRefreshHz; ++tick)
    {
        rig.processor.meterInputPeak = 0.1f + 0.02f * (float) tick;
        rig.processor.meterOutputPeak = 1.0f;
        editor.timerCallback();

        if (inputs.isEmpty() || inputs[inputs.size() - 1] != valueNamed ("Input level"))
            inputs.add (valueNamed ("Input level"));
    }

    EXPECT_LE (inputs.size() - 1, AccessibleReadings::updatesPerSecond) << inputs.joinIntoString (" | ");
    EXPECT_GE (inputs.size() - 1, AccessibleReadings::updatesPerSecond - 1) << inputs.joinIntoString (" | ");

    // Held still, they settle on what the faceplate reads: the eased needle, the peaks, the lamp.
    rig.processor.meterInputPeak = 0.5f;

    for (int tick = 0; tick < 5 * Editor::meterRefreshHz; ++tick)
        editor.timerCallback();

    EXPECT_EQ (valueNamed ("Gain reduction"), "6.5 dB");
    EXPECT_EQ (valueNamed ("Input level"), "-6.0 dBFS");
    EXPECT_EQ (valueNamed ("Output level"), "0.0 dBFS, over");

    rig.processor.meterOutputPeak = 0.25f;

    for (int tick = 0; tick < Editor::meterRefreshHz; ++tick)
        editor.timerCallback();

    EXPECT_EQ (valueNamed ("Output level"), "-12.0 dBFS");
}
