// What the editor's controls tell the host, in either format, in a real window driven through the
// X server: a click on BYPASS and a drag of a knob each reach the host as one change gesture, so
// that a host recording automation in touch or latch mode records them.
#include <host/BuiltBundle.h>
#include <windowrig/FakeInput.h>

#include <gtest/gtest.h>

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
