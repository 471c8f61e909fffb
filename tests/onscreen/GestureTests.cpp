// What the editor's controls tell the host, in either format, in a real window driven through the
// X server: a click on BYPASS and a drag of a knob each reach the host as one change gesture, and
// a preset file loaded with LOAD as one gesture per parameter it changes, so that a host recording
// automation in touch or latch mode, or undo by gesture, records them.
#include <host/BuiltBundle.h>
#include <windowrig/FakeInput.h>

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

class EditorGestures : public ::testing::TestWithParam<const char*>
{
};

TEST_P (EditorGestures, AClickOnBypassAndADragOfAKnobAreEachOneGesture)
{
    ASSERT_TRUE (useVirtualDisplay()) << "Xvfb did not start";
    FakeInput input;
    ASSERT_TRUE (input.works()) << "no XTEST on the private display";

    const auto isLv2 = juce::String (GetParam()).endsWith (".lv2");
    auto plugin = loadBuilt (GetParam(), 48000.0, PacedAudio::blockSize);
    ASSERT_NE (plugin, nullptr);
    PacedAudio audio (*plugin);  // an LV2 host applies what its UI writes with the next block

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    HostWindow window (*editor);
    ASSERT_TRUE (showsFaceplate (waitForFaceplate (*editor, 1.0f), 1.0f)) << "faceplate never appeared";

    GestureRecorder recorder (*plugin);
    auto* bypass = hostkit::findParameter (*plugin, "bypass");
    auto* threshold = hostkit::findParameter (*plugin, "threshold");
    ASSERT_NE (bypass, nullptr);
    ASSERT_NE (threshold, nullptr);

    // A gesture's changes come inside it; an LV2 host applies a UI's value only with its next
    // block, so there a change may come after the gesture has ended.
    const auto oneGesture = [isLv2] (const juce::StringArray& events) {
        return events == juce::StringArray { "begin", "change", "end" } || (isLv2 && events == juce::StringArray { "begin", "end", "change" });
    };

    // At the design size: the BYPASS switch and the THRESHOLD knob.
    const auto origin = editor->getScreenPosition();
    input.click (origin + juce::Point<int> (937, 196));
    EXPECT_TRUE (waitFor ([&] { return bypass->getValue() > 0.5f && recorder.eventsOf ("bypass").contains ("end"); }));
    waitFor ([&] { return recorder.eventsOf ("bypass").size() >= 3; });
    EXPECT_TRUE (oneGesture (recorder.eventsOf ("bypass"))) << recorder.eventsOf ("bypass").joinIntoString (", ");

    const auto before = threshold->getValue();
    const auto knob = origin + juce::Point<int> (127, 368);
    input.drag (knob, knob - juce::Point<int> (0, 60));
    EXPECT_TRUE (waitFor ([&] { return threshold->getValue() > before && recorder.eventsOf ("threshold").contains ("end"); }));
    waitFor ([&] { return recorder.eventsOf ("threshold").size() >= 3; });
    EXPECT_TRUE (oneGesture (recorder.eventsOf ("threshold"))) << recorder.eventsOf ("threshold").joinIntoString (", ");

    for (const auto* untouched : { "ratio", "attack", "release", "makeup", "mix" })
        EXPECT_TRUE (recorder.eventsOf (untouched).isEmpty()) << untouched << ": " << recorder.eventsOf (untouched).joinIntoString (", ");

    closeEditor (window, editor);
}

INSTANTIATE_TEST_SUITE_P (Formats, EditorGestures, ::testing::Values (TARSEL_BUNDLE, TARSEL_LV2_BUNDLE),
                          [] (const auto& tested) { return std::string (juce::String (tested.param).endsWith (".lv2") ? "LV2" : "VST3"); });

TEST_P (EditorGestures, APresetFileLoadedWithLoadChangesEachParameterInsideAGesture)
{
    ASSERT_TRUE (useVirtualDisplay()) << "Xvfb did not start";
    FakeInput input;
    ASSERT_TRUE (input.works()) << "no XTEST on the private display";

    const auto isLv2 = juce::String (GetParam()).endsWith (".lv2");
    auto plugin = loadBuilt (GetParam(), 48000.0, PacedAudio::blockSize);
    ASSERT_NE (plugin, nullptr);
    PacedAudio audio (*plugin);

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    HostWindow window (*editor);
    ASSERT_TRUE (showsFaceplate (waitForFaceplate (*editor, 1.0f), 1.0f)) << "faceplate never appeared";

    // A file of settings away from every default but the bypass, in a folder whose path the
    // keyboard types.
    const auto folder = juce::File ("/tmp").getChildFile ("tarsel-load-" + juce::String (juce::Random::getSystemRandom().nextInt (1000000)));
    ASSERT_TRUE (folder.createDirectory());
    const auto preset = folder.getChildFile ("warm.vornpreset");
    ASSERT_TRUE (juce::File (TARSEL_FIXTURES).getChildFile ("warm.vornpreset").copyFileTo (preset));

    GestureRecorder recorder (*plugin);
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
            if (! recorder.eventsOf (id.toRawUTF8()).contains ("end") || ! recorder.eventsOf (id.toRawUTF8()).contains ("change"))
                return false;
        return true;
    })) << "the file's settings did not all arrive";

    // Each change inside its parameter's gesture (an LV2 host applies the UI's value with its next
    // block, which may come after the gesture has ended).
    for (const auto& id : changed)
    {
        const auto events = recorder.eventsOf (id.toRawUTF8());
        EXPECT_TRUE (events == juce::StringArray ({ "begin", "change", "end" }) || (isLv2 && events == juce::StringArray ({ "begin", "end", "change" })))
            << id << ": " << events.joinIntoString (", ");
    }

    EXPECT_TRUE (recorder.eventsOf ("bypass").isEmpty()) << "bypass: " << recorder.eventsOf ("bypass").joinIntoString (", ");
    auto* threshold = hostkit::findParameter (*plugin, "threshold");
    EXPECT_TRUE (threshold->getText (threshold->getValue(), 32).startsWith ("-9.75")) << threshold->getText (threshold->getValue(), 32);
    folder.deleteRecursively();
    closeEditor (window, editor);
}
