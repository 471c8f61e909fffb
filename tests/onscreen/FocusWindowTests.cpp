// Where the keyboard goes in the editor, in-process in a host's window on a private X display with
// keys through the X server: Tab in the faceplate's order, back to a knob after its value box, back
// to the control that opened a dialog, the menu or the question once it closes, Space as Return;
// and the focus ring each control shows, at two sizes and resolutions.
// GoogleTest before the X headers, which define None.
#include <gtest/gtest.h>

#include <editor/Editor.h>
#include <windowrig/FakeInput.h>

#include <cstdlib>

// The X headers name an event KeyPress; the framework's class of that name is meant here.
#undef KeyPress

using namespace windowrig;

namespace
{
    template <typename ComponentType>
    ComponentType* childOf (juce::Component& parent, const std::function<bool (ComponentType&)>& matches = {})
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* c = dynamic_cast<ComponentType*> (child); c != nullptr && (matches == nullptr || matches (*c)))
                return c;

            if (auto* found = childOf<ComponentType> (*child, matches))
                return found;
        }

        return nullptr;
    }

    template <typename WindowType>
    WindowType* frontWindow()
    {
        return dynamic_cast<WindowType*> (juce::Component::getCurrentlyModalComponent());
    }

    /** A plug-in editor's window as the VST3 and LV2 clients make it: a plain component on the
        desktop, which (unlike the framework's own windows) neither takes the keyboard itself nor
        comes to the front when clicked.
    */
    struct PlugInWindow final : juce::Component
    {
        explicit PlugInWindow (juce::Component& editor)
        {
            addAndMakeVisible (editor);
            setBounds (editor.getBounds().withPosition (20, 20));
            addToDesktop (0);
            setVisible (true);
        }

        void childBoundsChanged (juce::Component* child) override { setSize (child->getWidth(), child->getHeight()); }
    };

    /** Whether the keyboard is in a control: on it, or in its open value box. */
    bool hasKeyboard (const juce::Component& control) { return control.hasKeyboardFocus (true); }

    juce::String whereTheKeyboardIs()
    {
        auto* c = juce::Component::getCurrentlyFocusedComponent();
        return c == nullptr ? juce::String ("nothing") : juce::String (typeid (*c).name()) + " \"" + c->getName() + "\"";
    }
}

/** The editor in a host's window that has the keyboard, and the X server's keyboard. */
class EditorKeyboard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (useVirtualDisplay()) << "Xvfb did not start";
        ASSERT_TRUE (input.works()) << "no XTEST on the private display";

        editor.reset (dynamic_cast<Editor*> (processor.createEditor()));
        ASSERT_NE (editor, nullptr);
        window = std::make_unique<PlugInWindow> (*editor);
        handleWaitingEvents();

        // One click, on the faceplate between the controls, gives the window the keyboard, and
        // with it the first control.
        input.click (editor->getScreenPosition() + juce::Point<int> (200, 240));
        ASSERT_TRUE (waitFor ([this] { return window->getPeer() != nullptr && window->getPeer()->isFocused(); }));
        ASSERT_TRUE (keyboardComesTo (menu()));
    }

    void TearDown() override
    {
        if (window != nullptr)
            window->removeAllChildren();

        handleWaitingEvents();
        editor.reset();
        window.reset();
        handleWaitingEvents();
    }

    juce::Component& knob (const char* caption)
    {
        return *childOf<juce::Slider> (*editor, [caption] (juce::Slider& s) { return s.getName() == caption; });
    }
    juce::Button& button (const char* text)
    {
        return *childOf<juce::Button> (*editor, [text] (juce::Button& b) { return b.getButtonText() == text; });
    }
    juce::ComboBox& menu() { return *childOf<juce::ComboBox> (*editor); }

    float value (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }

    ::testing::AssertionResult keyboardComesTo (juce::Component& control)
    {
        if (waitFor ([&control] { return hasKeyboard (control); }))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "the keyboard is on " << whereTheKeyboardIs();
    }

    Tarsel processor;
    std::unique_ptr<Editor> editor;
    std::unique_ptr<PlugInWindow> window;
    FakeInput input;
};

TEST_F (EditorKeyboard, TabGoesThroughTheControlsInTheFaceplatesOrderAndRoundAgain)
{
    // From the first control Tab goes on, each knob followed by its value box, from the last box
    // back to the menu; Shift+Tab goes back.
    std::vector<juce::Component*> stops { &button ("SAVE"), &button ("LOAD"), &button ("BYPASS") };

    for (const auto* caption : { "THRESHOLD", "RATIO", "ATTACK", "RELEASE", "MAKEUP", "MIX" })
    {
        stops.push_back (&knob (caption));
        stops.push_back (&knob (caption));  // its value box, open for typing
    }

    stops.push_back (&menu());

    for (size_t i = 0; i < stops.size(); ++i)
    {
        SCOPED_TRACE ("Tab " + juce::String ((int) i + 1) + " to " + stops[i]->getName());
        input.key (XK_Tab);
        ASSERT_TRUE (keyboardComesTo (*stops[i]));

        // Each knob first, then its box.
        if (auto* slider = dynamic_cast<juce::Slider*> (stops[i]))
        {
            EXPECT_EQ (slider->hasKeyboardFocus (false), stops[i - 1] != stops[i]);
        }
    }

    input.key (XK_Tab, { XK_Shift_L });
    EXPECT_TRUE (keyboardComesTo (knob ("MIX")));
    input.key (XK_Escape);
    EXPECT_TRUE (waitFor ([&] { return knob ("MIX").hasKeyboardFocus (false); }));
    input.key (XK_Tab, { XK_Shift_L });
    EXPECT_TRUE (keyboardComesTo (knob ("MAKEUP")));
}

// Some hosts pass keys on to the plug-in's window without giving it the keyboard (suil does, in
// GTK hosts); the framework then hands them to the window, where nothing has the keyboard.
TEST_F (EditorKeyboard, AKeyWithNothingFocusedBringsTheKeyboardBackToTheLastControlOrTheFirst)
{
    struct Case
    {
        const char* lastControl;
        KeySym key;
    };

    for (const auto& c : { Case { nullptr, XK_Tab }, Case { "LOAD", XK_Tab }, Case { "THRESHOLD", XK_Up }, Case { "BYPASS", XK_space } })
    {
        SCOPED_TRACE (juce::String (c.lastControl == nullptr ? "the menu" : c.lastControl));
        auto& expected = c.lastControl == nullptr                    ? (juce::Component&) menu()
                       : juce::String (c.lastControl) == "THRESHOLD" ? knob (c.lastControl)
                                                                     : (juce::Component&) button (c.lastControl);

        if (c.lastControl != nullptr)
        {
            expected.grabKeyboardFocus();
            ASSERT_TRUE (keyboardComesTo (expected));
            handleWaitingEvents();  // as a user's next key comes after the window has drawn the ring
        }

        const auto before = std::vector<float> { value ("threshold"), value ("bypass") };
        juce::Component::unfocusAllComponents();
        ASSERT_TRUE (waitFor ([] { return juce::Component::getCurrentlyFocusedComponent() == nullptr; }));

        // The key only brings the keyboard back: it does nothing to the control.
        input.key (c.key);
        EXPECT_TRUE (keyboardComesTo (expected));
        EXPECT_TRUE (expected.hasKeyboardFocus (false));
        EXPECT_EQ ((std::vector<float> { value ("threshold"), value ("bypass") }), before);
    }
}

TEST_F (EditorKeyboard, TheKnobHasTheKeyboardAgainWhenItsValueBoxCloses)
{
    auto& threshold = knob ("THRESHOLD");
    threshold.grabKeyboardFocus();
    ASSERT_TRUE (keyboardComesTo (threshold));

    struct Closing
    {
        const char* how;
        const char* typed;
        KeySym closedBy;
        float expectedDb;
    };

    // After each, Up turns the knob by a hundredth of its 48 dB: the keyboard is back on it.
    const Closing closings[] = {
        { "Return", "-20", XK_Return, -20.0f },
        { "Escape", "-30", XK_Escape, -19.52f },
    };

    for (const auto& c : closings)
    {
        SCOPED_TRACE (c.how);
        input.key (XK_Tab);
        ASSERT_TRUE (waitFor ([&] { return childOf<juce::TextEditor> (threshold) != nullptr && childOf<juce::TextEditor> (threshold)->hasKeyboardFocus (false); }))
            << "the value box did not open: " << whereTheKeyboardIs();
        input.type (c.typed);
        input.key (c.closedBy);

        EXPECT_TRUE (waitFor ([&] { return threshold.hasKeyboardFocus (false); })) << "the keyboard is on " << whereTheKeyboardIs();
        EXPECT_NEAR (value ("threshold"), c.expectedDb, 0.001f);

        const auto before = value ("threshold");
        input.key (XK_Up);
        EXPECT_TRUE (waitFor ([&] { return std::abs (value ("threshold") - (before + 0.48f)) < 0.001f; })) << value ("threshold");
    }

    // A click on the faceplate beside the box closes it, with what was typed, and the knob keeps
    // the keyboard; a Tab out of the box leaves it with the next control.
    input.key (XK_Tab);
    ASSERT_TRUE (waitFor ([&] { return childOf<juce::TextEditor> (threshold) != nullptr; }));
    input.type ("-25");
    input.click (editor->getScreenPosition() + juce::Point<int> (200, 240));
    EXPECT_TRUE (waitFor ([&] { return threshold.hasKeyboardFocus (false); })) << "the keyboard is on " << whereTheKeyboardIs();
    EXPECT_NEAR (value ("threshold"), -25.0f, 0.001f);

    input.key (XK_Tab);
    ASSERT_TRUE (waitFor ([&] { return childOf<juce::TextEditor> (threshold) != nullptr; }));
    input.key (XK_Tab);
    EXPECT_TRUE (waitFor ([&] { return knob ("RATIO").hasKeyboardFocus (false); })) << "the keyboard is on " << whereTheKeyboardIs();
    handleWaitingEvents();  // what the closing box posted has run
    EXPECT_TRUE (knob ("RATIO").hasKeyboardFocus (false)) << "the keyboard went back to THRESHOLD";
}

// The framework's own file dialog (no desktop dialog program is reachable, as in
// PresetWindowTests.cpp), the menu and the "Replace preset?" question, each opened and closed by
// keys, and the menu closed by a click on an item too.
TEST_F (EditorKeyboard, WhatAControlOpenedGivesTheKeyboardBackWhenItCloses)
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    setenv ("PATH", "/nonexistent", 1);
    ASSERT_FALSE (juce::FileChooser::isPlatformDialogAvailable());

    // A short path: each of its characters is typed.
    const auto folder = juce::File ("/tmp").getChildFile ("tk-" + juce::Uuid().toString().substring (0, 8));
    ASSERT_TRUE (folder.createDirectory());
    const auto preset = folder.getChildFile ("keys.vornpreset");

    auto& save = button ("SAVE");
    auto& load = button ("LOAD");

    const auto dialogTakesTheName = [&] (const juce::String& name) {
        auto* dialog = frontWindow<juce::FileChooserDialogBox>();

        if (! waitFor ([&] { return (dialog = frontWindow<juce::FileChooserDialogBox>()) != nullptr; }))
            return ::testing::AssertionFailure() << "no dialog";

        // The file name box has the keyboard: a path typed there and Return go to the folder, a
        // second Return takes the file.
        const auto fileNameBox = [dialog] {
            auto* browser = childOf<juce::FileBrowserComponent> (*dialog);
            return browser == nullptr ? nullptr : childOf<juce::TextEditor> (*browser, [] (juce::TextEditor& e) { return ! e.isReadOnly(); });
        };

        if (! waitFor ([&] { auto* box = fileNameBox(); return box != nullptr && box->hasKeyboardFocus (false); }))
            return ::testing::AssertionFailure() << "the dialog's file name box has no keyboard: " << whereTheKeyboardIs();

        input.type (name.toRawUTF8());
        input.key (XK_Return);
        input.key (XK_Return);
        return ::testing::AssertionSuccess();
    };

    save.grabKeyboardFocus();
    ASSERT_TRUE (keyboardComesTo (save));

    // SAVE by Space, the name typed: the file is written and SAVE has the keyboard again.
    input.key (XK_space);
    ASSERT_TRUE (dialogTakesTheName (preset.getFullPathName()));
    EXPECT_TRUE (waitFor ([&] { return preset.existsAsFile(); })) << preset.getFullPathName();
    EXPECT_TRUE (keyboardComesTo (save));

    // Again, as "keys" without the extension: the question before replacing, answered by Escape.
    input.key (XK_space);
    ASSERT_TRUE (dialogTakesTheName (folder.getChildFile ("keys").getFullPathName()));
    ASSERT_TRUE (waitFor ([] { return frontWindow<juce::AlertWindow>() != nullptr; })) << "no question";
    input.key (XK_Escape);
    EXPECT_TRUE (waitFor ([] { return frontWindow<juce::AlertWindow>() == nullptr; }));
    EXPECT_TRUE (keyboardComesTo (save));

    // LOAD by Return brings the saved threshold back; Escape cancels the next dialog.
    const auto savedDb = value ("threshold");
    processor.apvts.getParameter ("threshold")->setValueNotifyingHost (0.0f);
    load.grabKeyboardFocus();
    ASSERT_TRUE (keyboardComesTo (load));
    input.key (XK_Return);
    ASSERT_TRUE (dialogTakesTheName (preset.getFullPathName()));
    EXPECT_TRUE (waitFor ([&] { return value ("threshold") == savedDb; })) << value ("threshold");
    EXPECT_TRUE (keyboardComesTo (load));

    input.key (XK_space);
    ASSERT_TRUE (waitFor ([] { return frontWindow<juce::FileChooserDialogBox>() != nullptr; }));
    input.key (XK_Escape);
    EXPECT_TRUE (waitFor ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    EXPECT_TRUE (keyboardComesTo (load));

    setenv ("PATH", path.toRawUTF8(), 1);
    folder.deleteRecursively();

    // The menu: Space opens it, Escape closes it; a click on an item takes the keyboard to the
    // menu's window, and it comes back.
    auto& presets = menu();
    presets.grabKeyboardFocus();
    ASSERT_TRUE (keyboardComesTo (presets));

    input.key (XK_space);
    ASSERT_TRUE (waitFor ([&] { return presets.isPopupActive(); })) << "Space did not open the menu";
    input.key (XK_Escape);
    EXPECT_TRUE (waitFor ([&] { return ! presets.isPopupActive(); }));
    EXPECT_TRUE (keyboardComesTo (presets));

    input.key (XK_Return);
    ASSERT_TRUE (waitFor ([&] { return presets.isPopupActive(); }));
    pumpMessages (300);  // the framework's menu takes no click on an item in its first 250 ms
    const auto lastItem = presets.getScreenBounds().getBottomLeft() + juce::Point<int> (65, 4 * 28 - 14);
    input.click (lastItem);
    EXPECT_TRUE (waitFor ([&] { return ! presets.isPopupActive(); }));
    EXPECT_TRUE (waitFor ([&] { return value ("mix") == 0.5f; })) << "Parallel weight was not chosen";
    EXPECT_TRUE (keyboardComesTo (presets));
}

TEST_F (EditorKeyboard, SpacePressesTheSwitchAndTheButtonsAsReturnDoes)
{
    auto& bypass = button ("BYPASS");
    bypass.grabKeyboardFocus();
    ASSERT_TRUE (keyboardComesTo (bypass));

    for (const KeySym key : { (KeySym) XK_space, (KeySym) XK_Return, (KeySym) XK_space, (KeySym) XK_space })
    {
        const auto wasOn = value ("bypass") > 0.5f;
        input.key (key);
        EXPECT_TRUE (waitFor ([&] { return (value ("bypass") > 0.5f) != wasOn; })) << (key == XK_space ? "Space" : "Return");
    }

    processor.apvts.getParameter ("bypass")->setValueNotifyingHost (0.0f);
}

//==================================================================================================
namespace
{
    /** A pixel of the focus ring's colour, 0xff0055ff, allowing for the blend at its edges. */
    bool isRingColour (juce::Colour c)
    {
        constexpr int tolerance = 24;
        return std::abs (c.getRed() - 0x00) <= tolerance && std::abs (c.getGreen() - 0x55) <= tolerance && std::abs (c.getBlue() - 0xff) <= tolerance;
    }

    /** Where the ring runs, in the control's units: a rectangular control's ring lies along its
        edge, 2 wide; a knob's is a circle 2 inside the area above its 25-unit value box.
    */
    std::vector<juce::Point<float>> ringPoints (const juce::Component& control)
    {
        const auto w = (float) control.getWidth(), h = (float) control.getHeight();

        if (dynamic_cast<const juce::Slider*> (&control) != nullptr)
        {
            const auto areaHeight = h - 25.0f;
            const juce::Point<float> centre (0.5f * w, 0.5f * areaHeight);
            const auto radius = 0.5f * juce::jmin (w, areaHeight) - 2.0f;
            return { centre.translated (-radius, 0.0f), centre.translated (radius, 0.0f), centre.translated (0.0f, -radius), centre.translated (0.0f, radius) };
        }

        return { { 1.0f, 0.5f * h }, { w - 1.5f, 0.5f * h }, { 0.5f * w, 1.0f }, { 0.5f * w, h - 1.5f } };
    }
}

// The ring is drawn in the control's units, so it is as wide at every window size and resolution;
// it changes no pixel outside its control, and nothing remains of it once the keyboard has gone.
TEST_F (EditorKeyboard, EachControlShowsTheFocusRingAtEverySizeAndResolution)
{
    struct Scale
    {
        int width, height;
        float pixelScale;
    };

    for (const auto& s : { Scale { 880, 384, 1.0f }, Scale { 1100, 480, 2.0f } })
    {
        SCOPED_TRACE (juce::String (s.width) + "x" + juce::String (s.height) + " at " + juce::String (s.pixelScale));
        editor->setSize (s.width, s.height);
        ASSERT_TRUE (waitFor ([&] { return editor->getWidth() == s.width; }));

        juce::Component::unfocusAllComponents();
        handleWaitingEvents();
        const auto plain = editor->createComponentSnapshot (editor->getLocalBounds(), true, s.pixelScale);

        for (auto* control : { (juce::Component*) &menu(), (juce::Component*) &button ("SAVE"), (juce::Component*) &button ("LOAD"),
                               (juce::Component*) &button ("BYPASS"), &knob ("THRESHOLD"), &knob ("MIX") })
        {
            SCOPED_TRACE (control->getName().isNotEmpty() ? control->getName() : juce::String ("menu"));
            control->grabKeyboardFocus();
            ASSERT_TRUE (keyboardComesTo (*control));
            const auto ringed = editor->createComponentSnapshot (editor->getLocalBounds(), true, s.pixelScale);

            for (const auto& p : ringPoints (*control))
            {
                const auto at = ((p + control->getPosition().toFloat()) * s.pixelScale).toInt();
                EXPECT_TRUE (isRingColour (ringed.getPixelAt (at.x, at.y))) << "at " << p.toString() << ": " << ringed.getPixelAt (at.x, at.y).toDisplayString (false);
                EXPECT_FALSE (isRingColour (plain.getPixelAt (at.x, at.y)));
            }

            const auto controlPixels = (control->getBounds().toFloat() * s.pixelScale).getSmallestIntegerContainer();
            int outside = 0;

            for (int y = 0; y < plain.getHeight(); ++y)
                for (int x = 0; x < plain.getWidth(); ++x)
                    if (! controlPixels.contains (x, y) && plain.getPixelAt (x, y) != ringed.getPixelAt (x, y))
                        ++outside;

            EXPECT_EQ (outside, 0) << "pixels changed outside the control";
        }

        juce::Component::unfocusAllComponents();
        handleWaitingEvents();
        const auto after = editor->createComponentSnapshot (editor->getLocalBounds(), true, s.pixelScale);
        int changed = 0;

        for (int y = 0; y < plain.getHeight(); ++y)
            for (int x = 0; x < plain.getWidth(); ++x)
                if (plain.getPixelAt (x, y) != after.getPixelAt (x, y))
                    ++changed;

        EXPECT_EQ (changed, 0) << "a ring left behind";
    }
}
