// What the editor's controls tell the host, in either format, in a real window driven through the
// X server: a click on BYPASS, a drag of a knob, each press of a knob's keys and Space on BYPASS
// each reach the host as one change gesture, and a preset file loaded with LOAD as one gesture per
// parameter it changes, so that a host recording automation in touch or latch mode, or undo by
// gesture, records them.
#include <host/BuiltBundle.h>  // GoogleTest, before the X headers, which define None

#include "FocusOnScreen.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

using namespace windowrig;

namespace
{
    /** The host's side of the parameters: every gesture and change in the order they arrive
        (changes may come from the audio thread, where an LV2 host applies a UI's values).
    */
    struct GestureRecorder final : private juce::AudioProcessorParameter::Listener
    {
        explicit GestureRecorder (juce::AudioProcessor& p) : plugin (p)
        {
            for (auto* parameter : plugin.getParameters())
                parameter->addListener (this);
        }

        ~GestureRecorder() override
        {
            for (auto* parameter : plugin.getParameters())
                parameter->removeListener (this);
        }

        /** What happened to one parameter: "begin", "change" (once, however many in a row), "end". */
        juce::StringArray eventsOf (const char* id)
        {
            const auto index = hostkit::findParameter (plugin, id)->getParameterIndex();
            const std::lock_guard<std::mutex> lock (mutex);
            juce::StringArray events;

            for (const auto& [parameter, event] : log)
                if (parameter == index && (event != "change" || events.isEmpty() || events[events.size() - 1] != "change"))
                    events.add (event);

            return events;
        }

        void clear()
        {
            const std::lock_guard<std::mutex> lock (mutex);
            log.clear();
        }

    private:
        void parameterValueChanged (int index, float) override { add (index, "change"); }
        void parameterGestureChanged (int index, bool starting) override { add (index, starting ? "begin" : "end"); }

        void add (int index, const char* event)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            log.emplace_back (index, event);
        }

        juce::AudioProcessor& plugin;
        std::mutex mutex;
        std::vector<std::pair<int, juce::String>> log;
    };

    /** The top-level windows on the display that are shown now, and where they are. */
    std::map<Window, juce::Rectangle<int>> shownWindows (Display* display)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        std::map<Window, juce::Rectangle<int>> shown;

        if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
            return shown;

        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes {};

            if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
                shown[children[i]] = { attributes.x, attributes.y, attributes.width, attributes.height };
        }

        if (children != nullptr)
            XFree (children);

        return shown;
    }

    /** A window shown now that was not among those before. */
    juce::Rectangle<int> newWindow (Display* display, const std::map<Window, juce::Rectangle<int>>& before)
    {
        for (const auto& [window, area] : shownWindows (display))
            if (before.count (window) == 0)
                return area;

        return {};
    }

    /** Types a path of lower-case letters, digits, '/', '-' and '.' as keys. */
    void typePath (FakeInput& input, const juce::String& path)
    {
        for (const auto c : path)
            input.key (c == '/' ? XK_slash : c == '-' ? XK_minus
                                         : c == '.'   ? XK_period
                                                      : (KeySym) c);
    }
}

/** The built bundle in either format with its editor open in a host's window, audio running (an
    LV2 host applies what its UI writes with the next block), and the host's record of gestures.
*/
class EditorGestures : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (useVirtualDisplay()) << "Xvfb did not start";
        ASSERT_TRUE (input.works()) << "no XTEST on the private display";

        plugin = loadBuilt (GetParam(), 48000.0, PacedAudio::blockSize);
        ASSERT_NE (plugin, nullptr);
        audio = std::make_unique<PacedAudio> (*plugin);

        editor.reset (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        window = std::make_unique<HostWindow> (*editor);
        ASSERT_TRUE (showsFaceplate (waitForFaceplate (*editor, 1.0f), 1.0f)) << "faceplate never appeared";

        recorder = std::make_unique<GestureRecorder> (*plugin);
    }

    void TearDown() override
    {
        recorder.reset();

        if (window != nullptr)
            closeEditor (*window, editor);

        window.reset();
        audio.reset();
    }

    /** A gesture's changes come inside it; an LV2 host applies a UI's value only with its next
        block, so there a change may come after the gesture has ended.
    */
    bool oneGesture (const juce::StringArray& events) const
    {
        const auto isLv2 = juce::String (GetParam()).endsWith (".lv2");
        return events == juce::StringArray { "begin", "change", "end" } || (isLv2 && events == juce::StringArray { "begin", "end", "change" });
    }

    /** Waits for a whole gesture on a parameter (or as much as comes) and returns its events. */
    juce::StringArray gestureOn (const char* id)
    {
        waitFor ([&] { return recorder->eventsOf (id).contains ("end") && recorder->eventsOf (id).size() >= 3; });
        return recorder->eventsOf (id);
    }

    FakeInput input;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<PacedAudio> audio;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<HostWindow> window;
    std::unique_ptr<GestureRecorder> recorder;
};

TEST_P (EditorGestures, AClickOnBypassAndADragOfAKnobAreEachOneGesture)
{
    auto* bypass = hostkit::findParameter (*plugin, "bypass");
    auto* threshold = hostkit::findParameter (*plugin, "threshold");
    ASSERT_NE (bypass, nullptr);
    ASSERT_NE (threshold, nullptr);

    // At the design size: the BYPASS switch and the THRESHOLD knob.
    const auto origin = editor->getScreenPosition();
    input.click (origin + juce::Point<int> (937, 196));
    EXPECT_TRUE (waitFor ([&] { return bypass->getValue() > 0.5f && recorder->eventsOf ("bypass").contains ("end"); }));
    EXPECT_TRUE (oneGesture (gestureOn ("bypass"))) << recorder->eventsOf ("bypass").joinIntoString (", ");

    const auto before = threshold->getValue();
    const auto knob = origin + juce::Point<int> (127, 368);
    input.drag (knob, knob - juce::Point<int> (0, 60));
    EXPECT_TRUE (waitFor ([&] { return threshold->getValue() > before && recorder->eventsOf ("threshold").contains ("end"); }));
    EXPECT_TRUE (oneGesture (gestureOn ("threshold"))) << recorder->eventsOf ("threshold").joinIntoString (", ");

    for (const auto* untouched : { "ratio", "attack", "release", "makeup", "mix" })
        EXPECT_TRUE (recorder->eventsOf (untouched).isEmpty()) << untouched << ": " << recorder->eventsOf (untouched).joinIntoString (", ");
}

// After one click on the faceplate, keys only: each press of a knob's keys and of Space on the
// switch is one gesture, and the knob lands where a hundredth, a thousandth or a tenth of its
// 48 dB takes it.
TEST_P (EditorGestures, EachKeyOnAKnobAndSpaceOnTheSwitchAreEachOneGesture)
{
    using namespace focusonscreen;
    auto* threshold = hostkit::findParameter (*plugin, "threshold");
    auto* bypass = hostkit::findParameter (*plugin, "bypass");
    ASSERT_NE (threshold, nullptr);
    ASSERT_NE (bypass, nullptr);

    input.click (editor->getScreenPosition() + juce::Point<int> (200, 240));
    ASSERT_TRUE (ringComesTo (*editor, stop ("the menu"))) << "the first control did not take the keyboard";

    for (const auto* next : { "SAVE", "LOAD", "BYPASS", "THRESHOLD" })
    {
        input.key (XK_Tab);
        ASSERT_TRUE (ringComesTo (*editor, stop (next))) << next;
    }

    struct Press
    {
        const char* name;
        KeySym key;
        std::initializer_list<KeySym> modifiers;
        float expectedDb;
    };

    // The threshold's travel is linear from -48 to 0 dB, so the host's normalised value is
    // (dB + 48) / 48.
    const Press presses[] = {
        { "Up", XK_Up, {}, -17.52f },
        { "Shift+Up", XK_Up, { XK_Shift_L }, -17.47f },
        { "Page Up", XK_Page_Up, {}, -12.67f },
        { "Page Down", XK_Page_Down, {}, -17.47f },
        { "Ctrl+Down", XK_Down, { XK_Control_L }, -22.27f },
        { "Home", XK_Home, {}, -48.0f },
        { "End", XK_End, {}, 0.0f },
        { "Left", XK_Left, {}, -0.48f },
    };

    constexpr float normalisedTolerance = 0.0001f;

    for (const auto& p : presses)
    {
        SCOPED_TRACE (p.name);
        recorder->clear();
        const auto expected = (p.expectedDb + 48.0f) / 48.0f;
        input.key (p.key, p.modifiers);
        EXPECT_TRUE (waitFor ([&] { return std::abs (threshold->getValue() - expected) < normalisedTolerance; }))
            << threshold->getValue() * 48.0f - 48.0f << " dB";
        EXPECT_TRUE (oneGesture (gestureOn ("threshold"))) << recorder->eventsOf ("threshold").joinIntoString (", ");
    }

    input.key (XK_Tab, { XK_Shift_L });
    ASSERT_TRUE (ringComesTo (*editor, stop ("BYPASS")));

    for (const auto on : { true, false })
    {
        SCOPED_TRACE (on ? "Space, on" : "Space, off");
        recorder->clear();
        input.key (XK_space);
        EXPECT_TRUE (waitFor ([&] { return (bypass->getValue() > 0.5f) == on; }));
        EXPECT_TRUE (oneGesture (gestureOn ("bypass"))) << recorder->eventsOf ("bypass").joinIntoString (", ");
    }

    for (const auto* untouched : { "ratio", "attack", "release", "makeup", "mix" })
        EXPECT_TRUE (recorder->eventsOf (untouched).isEmpty()) << untouched;

    threshold->setValueNotifyingHost (threshold->getDefaultValue());
}

TEST_P (EditorGestures, APresetFileLoadedWithLoadChangesEachParameterInsideAGesture)
{
    // A file of settings away from every default but the bypass, in a folder whose path the
    // keyboard types.
    const auto folder = juce::File ("/tmp").getChildFile ("tarsel-load-" + juce::String (juce::Random::getSystemRandom().nextInt (1000000)));
    ASSERT_TRUE (folder.createDirectory());
    const auto preset = folder.getChildFile ("warm.vornpreset");
    ASSERT_TRUE (juce::File (TARSEL_FIXTURES).getChildFile ("warm.vornpreset").copyFileTo (preset));

    const auto before = shownWindows (input.display);
    input.click (editor->getScreenPosition() + juce::Point<int> (962, 57));

    // The framework's own file dialog, where no desktop's is installed: the path typed into its
    // file box, then Return to take it and Return to open it.
    juce::Rectangle<int> dialog;
    ASSERT_TRUE (waitFor ([&] { return ! (dialog = newWindow (input.display, before)).isEmpty(); })) << "LOAD opened no dialog";
    const auto fileBox = juce::Point<int> (dialog.getCentreX(), dialog.getBottom() - 64);  // 22 high, across the dialog
    input.click (fileBox);
    typePath (input, preset.getFullPathName());
    input.key (XK_Return);
    input.key (XK_Return);

    const juce::StringArray changed { "threshold", "ratio", "attack", "release", "makeup", "mix" };
    EXPECT_TRUE (waitFor ([&] {
        for (const auto& id : changed)
            if (! recorder->eventsOf (id.toRawUTF8()).contains ("end") || ! recorder->eventsOf (id.toRawUTF8()).contains ("change"))
                return false;
        return true;
    })) << "the file's settings did not all arrive";

    // Each change inside its parameter's gesture.
    for (const auto& id : changed)
        EXPECT_TRUE (oneGesture (recorder->eventsOf (id.toRawUTF8()))) << id << ": " << recorder->eventsOf (id.toRawUTF8()).joinIntoString (", ");

    EXPECT_TRUE (recorder->eventsOf ("bypass").isEmpty()) << "bypass: " << recorder->eventsOf ("bypass").joinIntoString (", ");
    auto* threshold = hostkit::findParameter (*plugin, "threshold");
    EXPECT_TRUE (threshold->getText (threshold->getValue(), 32).startsWith ("-9.75")) << threshold->getText (threshold->getValue(), 32);
    folder.deleteRecursively();
}

INSTANTIATE_TEST_SUITE_P (Formats, EditorGestures, ::testing::Values (TARSEL_BUNDLE, TARSEL_LV2_BUNDLE),
                          [] (const auto& tested) { return std::string (juce::String (tested.param).endsWith (".lv2") ? "LV2" : "VST3"); });

// An LV2 host brings back what the editor sent it through the port, a block or more later: a press
// made after the host took the first press's value, and before its port brings the value back,
// stays where that press took the knob. Here the host's blocks are the test's own, one at a time,
// and the host handles nothing between the second press and the next block (the LV2 editor has a
// message thread of its own; a VST3 host passes the editor's values on at once).
class Lv2PortEchoes : public EditorGestures
{
};

TEST_P (Lv2PortEchoes, APressBeforeTheHostBringsBackThePreviousOneStays)
{
    using namespace focusonscreen;
    auto* threshold = hostkit::findParameter (*plugin, "threshold");
    ASSERT_NE (threshold, nullptr);

    input.click (editor->getScreenPosition() + juce::Point<int> (200, 240));
    ASSERT_TRUE (ringComesTo (*editor, stop ("the menu")));

    for (const auto* next : { "SAVE", "LOAD", "BYPASS", "THRESHOLD" })
    {
        input.key (XK_Tab);
        ASSERT_TRUE (ringComesTo (*editor, stop (next))) << next;
    }

    const juce::ScopedLock noPacedAudio (plugin->getCallbackLock());
    juce::AudioBuffer<float> block (2, PacedAudio::blockSize);
    juce::MidiBuffer midi;
    const auto hostHas = [&] (float db) {
        block.clear();
        plugin->processBlock (block, midi);
        return std::abs (threshold->getValue() - (db + 48.0f) / 48.0f) < 0.0001f;
    };

    // Up from -18 dB by a hundredth of 48 dB: the host's parameter takes the value with a block.
    input.key (XK_Up);
    ASSERT_TRUE (waitFor ([&] { return hostHas (-17.52f); }));

    // The second Up, the host's messages left waiting until the knob's value box shows it.
    const auto box = juce::Rectangle<int> (77, 418, 101, 21) + editor->getScreenPosition();
    const auto before = grabScreen (box);
    const auto code = XKeysymToKeycode (input.display, XK_Up);
    XTestFakeKeyEvent (input.display, code, True, CurrentTime);
    XTestFakeKeyEvent (input.display, code, False, CurrentTime);
    XSync (input.display, False);

    const auto changed = [&] {
        const auto shot = grabScreen (box);

        for (int y = 0; y < box.getHeight(); ++y)
            for (int x = 0; x < box.getWidth(); ++x)
                if (shot.getPixelAt (x, y) != before.getPixelAt (x, y))
                    return true;

        return false;
    };

    for (const auto end = juce::Time::getMillisecondCounter() + 20000; ! changed();)
        ASSERT_LT (juce::Time::getMillisecondCounter(), end) << "the second press never showed";

    EXPECT_TRUE (waitFor ([&] { return hostHas (-17.04f); })) << threshold->getValue() * 48.0f - 48.0f << " dB";

    for (int b = 0; b < 8; ++b)
    {
        pumpMessages (0);
        EXPECT_TRUE (hostHas (-17.04f)) << "block " << b << ": " << threshold->getValue() * 48.0f - 48.0f << " dB";
    }
}

INSTANTIATE_TEST_SUITE_P (Lv2, Lv2PortEchoes, ::testing::Values (TARSEL_LV2_BUNDLE), [] (const auto&) { return std::string ("LV2"); });
