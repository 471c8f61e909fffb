// How the editor's controls follow the parameters and move them: text boxes, typing, resets,
// the bypass switch, fine dragging, and opening the editor again.
// GoogleTest before the X headers, which define None.
#include <gtest/gtest.h>

#include "WindowedEditorRig.h"

#include <editor/Knob.h>
#include <processor/TypedTextCases.h>

#include <thread>

// The table's order matters as well as its texts, since the loop also checks the knobs' positions:
// each row must stand to the right of the row before it. A new knob goes in at its place in the
// parameter order.
TEST (EditorBindings, KnobsCaptionsAndTextsAtTheDefaults)
{
    EditorRig rig;

    const std::pair<const char*, const char*> expected[] = {
        { "THRESHOLD", "-18.00 dB" },
        { "RATIO", "4.00:1" },
        { "ATTACK", "10.00 ms" },
        { "RELEASE", "250.00 ms" },
        { "MAKEUP", "0.00 dB" },
        { "MIX", "1.00" },
    };

    // Starting from 0 makes the first knob keep clear of the left edge too, because the comparison
    // below is strict.
    auto previousRight = 0;

    for (const auto& [caption, text] : expected)
    {
        SCOPED_TRACE (caption);
        auto& knob = rig.knob (caption);

        EXPECT_EQ (EditorRig::textBox (knob).getText(), text);
        EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_TRUE (knob.getWantsKeyboardFocus());
        EXPECT_EQ (knob.getTooltip(), juce::String (caption) + ": drag to adjust; Shift-drag for fine control; "
                                                               "double-click to reset; click value to type.");
        EXPECT_EQ (rig.caption (caption).getBounds().getX(), knob.getX()) << "caption above its knob";
        EXPECT_GT (knob.getX(), previousRight) << "left to right in parameter order";
        previousRight = knob.getRight();
    }
}

// Each case opens the knob's text box, replaces its text and closes it, then reads the parameter
// rather than the box, so the whole way from text to value is covered.
TEST (EditorBindings, TypedTextWithAndWithoutTheSuffix)
{
    WindowedEditorRig rig;
    ASSERT_TRUE (rig.displayStarted) << "Xvfb did not start";

    struct Typing
    {
        const char* caption;
        const char* id;
        const char* typed;
        float expected;
    };
    const Typing cases[] = {
        { "RELEASE", ParameterIds::release, "250 ms", 250.0f },
        { "RELEASE", ParameterIds::release, "250", 250.0f },
        { "THRESHOLD", ParameterIds::threshold, "-30 dB", -30.0f },
        { "RATIO", ParameterIds::ratio, "6:1", 6.0f },
        { "MIX", ParameterIds::mix, "0.25", 0.25f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.caption) + " typed '" + c.typed + "'");
        // All four parameters are moved off their expected values before every case, or a typed
        // text that was ignored could still pass. Release, for one, starts at 1000 ms, so only the
        // typing can bring it to 250, and the second release case does not inherit the first one's
        // result.
        rig.set (ParameterIds::release, 1000.0f);
        rig.set (ParameterIds::threshold, -10.0f);
        rig.set (ParameterIds::ratio, 2.0f);
        rig.set (ParameterIds::mix, 1.0f);

        auto& box = EditorRig::textBox (rig.knob (c.caption));
        box.showEditor();
        ASSERT_NE (box.getCurrentTextEditor(), nullptr);
        box.getCurrentTextEditor()->setText (c.typed);
        // The argument says whether to discard what was typed: false takes the text over as the
        // value, true would drop it.
        box.hideEditor (false);

        EXPECT_FLOAT_EQ (rig.value (c.id), c.expected);
    }
}

// The rows come from a shared table, and a knob's caption is found by putting the parameter's ID
// in capitals, so "threshold" leads to "THRESHOLD". An ID whose caption differs in more than case
// would not find its knob.
TEST (EditorBindings, TypedTextsPerKindOfKnob)
{
    WindowedEditorRig rig;
    ASSERT_TRUE (rig.displayStarted) << "Xvfb did not start";

    for (const auto& table : typedTextTables())
    {
        for (const auto& c : table.rows)
        {
            const auto caption = juce::String (c.id).toUpperCase();
            SCOPED_TRACE (juce::String (table.kind) + ": " + caption + " at " + juce::String (c.startValue)
                          + ", typed '" + c.typed + "' and Enter");

            rig.set (c.id, c.startValue);
            auto& knob = rig.knob (caption);
            auto& box = EditorRig::textBox (knob);
            // Read after the start value is set and before the box opens, so it is the text that a
            // typing without effect must bring back.
            const auto shownBefore = box.getText();
            // The log starts only after the start value is set; otherwise that change could be
            // taken for one made by the typing.
            HostLog host (rig.processor);

            box.showEditor();
            auto* typing = box.getCurrentTextEditor();
            ASSERT_NE (typing, nullptr);
            typing->setText (c.typed);
            typing->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            // The text editor passes Enter on through a posted message, so the box stays open
            // until the queue has run. Closing it deletes the editor, and the pointer held in
            // typing must not be used after this line.
            dispatchPendingMessages();

            EXPECT_EQ (box.getCurrentTextEditor(), nullptr) << "Enter closes the box";
            EXPECT_NEAR (rig.value (c.id), c.expected, typedValueTolerance);
            EXPECT_EQ (box.getText(), knob.getTextFromValue (knob.getValue())) << "the box shows the value";

            // These rows type something that leaves the value where it was. Only "set" events are
            // ruled out here; a gesture that begins and ends without one would pass.
            if (c.expected == c.startValue)
            {
                EXPECT_EQ (box.getText(), shownBefore);
                EXPECT_FALSE (host.events.contains (juce::String ("set ") + c.id)) << "the host hears of no change";
            }
        }
    }
}

TEST (EditorBindings, DoubleClickAndAltClickResetToTheDefault)
{
    EditorRig rig;
    HostLog host (rig.processor);
    auto& knob = rig.knob ("THRESHOLD");
    const juce::Point<float> centre (72.0f, 60.0f);

    rig.set (ParameterIds::threshold, -30.0f);
    knob.mouseDoubleClick (mouseAt (knob, centre, {}, centre, 2));
    EXPECT_EQ (rig.value (ParameterIds::threshold), -18.0f);
    EXPECT_TRUE (host.events.contains ("set threshold"));

    // Moved away from the default again, or the Alt-click would pass on the double-click's result.
    rig.set (ParameterIds::threshold, -30.0f);
    const juce::ModifierKeys altClick (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier);
    knob.mouseDown (mouseAt (knob, centre, altClick, centre));
    knob.mouseUp (mouseAt (knob, centre, altClick, centre));
    EXPECT_EQ (rig.value (ParameterIds::threshold), -18.0f);
    EXPECT_EQ (EditorRig::textBox (knob).getText(), "-18.00 dB");
}

TEST (EditorBindings, BypassSwitchFollowsTheParameterBothWays)
{
    EditorRig rig;
    auto& bypass = rig.button ("BYPASS");
    EXPECT_FALSE (bypass.getToggleState());

    rig.set (ParameterIds::bypass, 1.0f);
    EXPECT_TRUE (bypass.getToggleState());

    // The click is only posted, so the switch and the parameter change when the queue is
    // dispatched, not on this line.
    bypass.triggerClick();  // as a mouse click does, through the message queue
    dispatchPendingMessages();
    EXPECT_FALSE (bypass.getToggleState());
    EXPECT_EQ (rig.value (ParameterIds::bypass), 0.0f);

    bypass.triggerClick();
    dispatchPendingMessages();
    EXPECT_EQ (rig.value (ParameterIds::bypass), 1.0f);
}

// The three values set first all differ from what a fresh editor starts with, so an editor that
// wrote its controls' initial state into the parameters would be caught.
TEST (EditorBindings, OpeningClosingAndReopeningChangesNoParameter)
{
    EditorRig rig;
    rig.set (ParameterIds::threshold, -31.5f);
    rig.set (ParameterIds::mix, 0.4f);
    rig.set (ParameterIds::bypass, 1.0f);
    const auto before = rig.allValues();

    HostLog host (rig.processor);
    // The old editor is destroyed first, in a step of its own. The next line alone would create
    // the new one while the old one was still alive, as its argument is evaluated before the
    // reset.
    rig.editorBase.reset();
    rig.editorBase.reset (rig.processor.createEditor());
    // Gives anything the closing or opening put off to the message queue its chance to reach the
    // parameters before they are compared.
    dispatchPendingMessages();

    EXPECT_EQ (rig.allValues(), before);
    EXPECT_TRUE (host.events.isEmpty()) << host.events.joinIntoString (", ");
    EXPECT_EQ (EditorRig::textBox (rig.knob ("THRESHOLD")).getText(), "-31.50 dB");
}

// Dragging up by d pixels turns a knob by d / 250 of its range, or a tenth of that with Shift.
TEST (EditorBindings, ShiftDragIsTenTimesFinerAndNeverJumps)
{
    EditorRig rig;
    HostLog host (rig.processor);
    auto& knob = rig.knob ("THRESHOLD");
    ASSERT_NE (dynamic_cast<Knob*> (&knob), nullptr);

    constexpr float rangeDb = 48.0f, pixelsPerTurn = 250.0f, stepToleranceDb = 0.0051f;
    // 48 dB over 250 pixels is 0.192 dB a pixel, so the tolerance is far smaller than one pixel's
    // turn, and smaller than a fine pixel's 0.0192 dB.
    const auto dbPerPixel = rangeDb / pixelsPerTurn;
    const juce::Point<float> start (72.0f, 60.0f);
    const juce::ModifierKeys plain (juce::ModifierKeys::leftButtonModifier);
    const juce::ModifierKeys shift (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

    struct Step
    {
        // Measured from where the button went down, not from the step before: going from 10 to 30
        // is 20 pixels of movement.
        float upPixels;
        bool withShift;
        float expectedDb;
    };
    // Each stretch counts at the rate in force while it was dragged. The first 10 pixels give
    // -16.08 dB, the 20 with Shift add 2 pixels' worth for -15.696, and the last 10 end at
    // -13.776. Were the whole distance rescaled when Shift goes down, the second step would jump
    // back to -17.808.
    const Step steps[] = {
        { 10.0f, false, -18.0f + 10.0f * dbPerPixel },
        { 10.0f, true, -18.0f + 10.0f * dbPerPixel },  // Shift pressed, no movement yet
        { 30.0f, true, -18.0f + (10.0f + 20.0f * Knob::fineDragFactor) * dbPerPixel },
        { 30.0f, false, -18.0f + (10.0f + 20.0f * Knob::fineDragFactor) * dbPerPixel },  // Shift released
        { 40.0f, false, -18.0f + (20.0f + 20.0f * Knob::fineDragFactor) * dbPerPixel },
    };

    knob.mouseDown (mouseAt (knob, start, plain, start));

    for (const auto& step : steps)
    {
        // The y axis points down, so dragging up is a negative offset.
        knob.mouseDrag (mouseAt (knob, start.translated (0.0f, -step.upPixels), step.withShift ? shift : plain, start));
        EXPECT_NEAR (rig.value (ParameterIds::threshold), step.expectedDb, stepToleranceDb)
            << step.upPixels << " px up" << (step.withShift ? " with Shift" : "");
    }

    knob.mouseUp (mouseAt (knob, start.translated (0.0f, -40.0f), plain, start));

    // A fine drag from the start: 25 pixels with Shift are 2.5 pixels' worth.
    knob.mouseDown (mouseAt (knob, start, shift, start));
    // Read after the press, so the expected 0.48 dB is relative to wherever the first drag ended.
    const auto from = rig.value (ParameterIds::threshold);
    knob.mouseDrag (mouseAt (knob, start.translated (0.0f, -25.0f), shift, start));
    knob.mouseUp (mouseAt (knob, start.translated (0.0f, -25.0f), shift, start));
    EXPECT_NEAR (rig.value (ParameterIds::threshold) - from, 2.5f * dbPerPixel, stepToleranceDb);

    // One gesture per drag, whatever Shift did in between.
    juce::StringArray gestures;
    // The "set" events are left out because their number depends on how many drag steps there
    // were; what remains is one begin and one end for each of the two drags.
    for (const auto& event : host.events)
        if (! event.startsWith ("set"))
            gestures.add (event);

    EXPECT_EQ (gestures.joinIntoString (", "), "begin threshold, end threshold, begin threshold, end threshold");
}

TEST (EditorBindings, AChangeMadeOnAnotherThreadShowsAtTheNextTickWithoutAMessage)
{
    // A host's automation arrives on its audio thread, which must post nothing: the controls
    // follow at the editor's next tick, and until then the message queue brings nothing.
    EditorRig rig;
    auto& knob = rig.knob ("THRESHOLD");
    auto& bypass = rig.button ("BYPASS");

    // The ticks are the test's: the editor's own timer, due at any moment on a slow machine, would
    // bring the tick into the messages dispatched below.
    rig.editor().stopTimer();

    std::thread audioThread ([&] {
        for (const auto* id : { ParameterIds::threshold, ParameterIds::bypass })
        {
            auto* parameter = rig.processor.apvts.getParameter (id);
            const auto value = parameter->convertTo0to1 (juce::String (id) == ParameterIds::bypass ? 1.0f : -30.0f);
            // Both calls take the value scaled to 0 to 1. The first stores it, and the second
            // tells the listeners, as a change coming from a host would.
            parameter->setValue (value);
            parameter->sendValueChangedMessageToListeners (value);
        }
    });
    // Joining first means that whatever the thread might have posted is already in the queue, so
    // finding the controls unmoved after the dispatch proves that no message moved them.
    audioThread.join();

    dispatchPendingMessages();
    EXPECT_EQ (knob.getValue(), -18.0);
    EXPECT_FALSE (bypass.getToggleState());

    rig.editor().timerCallback();
    EXPECT_EQ (knob.getValue(), -30.0);
    EXPECT_EQ (EditorRig::textBox (knob).getText(), "-30.00 dB");
    EXPECT_TRUE (bypass.getToggleState());
}
