// The knobs turned by keys, as the host hears it: the arrows by a hundredth of a knob's travel (a
// thousandth with Shift), Page Up and Down and Ctrl with the arrows by a tenth, Home and End to the
// ends, in the knob's own mapping, each press one gesture; keys that are not the knob's pass on.
#include "EditorRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{
    using Key = juce::KeyPress;
    using Mods = juce::ModifierKeys;

    // The knobs' values lie on a grid of hundredths; where the test's double-precision mapping and
    // the knob's single-precision one round a value either side of a grid line, they are one apart.
    constexpr double grid = 0.01;
    constexpr double oneGridStep = grid * 1.01;

    double onGrid (double value) { return std::round (value / grid) * grid; }

    /** A knob's travel as the design gives it: linear, or skewed, where the share p of the travel
        stands at start + (end - start) p^(1/skew).
    */
    struct Travel
    {
        double start, end, skew;

        double share (double value) const { return std::pow ((value - start) / (end - start), skew); }
        double value (double p) const { return start + (end - start) * std::pow (juce::jlimit (0.0, 1.0, p), 1.0 / skew); }

        /** Where a turn by a share of the travel lands, never short of the next grid line. */
        double turned (double from, double by) const
        {
            auto to = onGrid (value (share (from) + by));

            if (std::abs (to - from) < 0.5 * grid)
                to = from + (by > 0.0 ? grid : -grid);

            return juce::jlimit (start, end, to);
        }
    };

    constexpr Travel threshold { -48.0, 0.0, 1.0 }, attack { 1.0, 100.0, 0.4 }, release { 50.0, 2000.0, 0.4 }, mix { 0.0, 1.0, 1.0 };

    Key plain (int code) { return Key (code); }
    Key with (int code, int mods) { return Key (code, Mods (mods), 0); }
}

TEST (KnobKeys, EachKeyTurnsTheKnobInItsOwnMappingAsOneGesture)
{
    EditorRig rig;

    struct Press
    {
        const char* caption;
        const char* id;
        const char* key;
        Key press;
        std::function<double (double)> expected;  // from the value before the press
    };

    const auto by = [] (const Travel& t, double share) { return [t, share] (double from) { return t.turned (from, share); }; };
    const auto to = [] (double value) { return [value] (double) { return value; }; };

    // Each press starts where the one before it on the same knob left it.
    const Press presses[] = {
        { "THRESHOLD", ParameterIds::threshold, "Up", plain (Key::upKey), by (threshold, 0.01) },
        { "THRESHOLD", ParameterIds::threshold, "Right", plain (Key::rightKey), by (threshold, 0.01) },
        { "THRESHOLD", ParameterIds::threshold, "Shift+Up", with (Key::upKey, Mods::shiftModifier), by (threshold, 0.001) },
        { "THRESHOLD", ParameterIds::threshold, "Down", plain (Key::downKey), by (threshold, -0.01) },
        { "THRESHOLD", ParameterIds::threshold, "Left", plain (Key::leftKey), by (threshold, -0.01) },
        { "THRESHOLD", ParameterIds::threshold, "Page Up", plain (Key::pageUpKey), by (threshold, 0.1) },
        { "THRESHOLD", ParameterIds::threshold, "Ctrl+Down", with (Key::downKey, Mods::commandModifier), by (threshold, -0.1) },
        { "THRESHOLD", ParameterIds::threshold, "Page Down", plain (Key::pageDownKey), by (threshold, -0.1) },
        { "THRESHOLD", ParameterIds::threshold, "End", plain (Key::endKey), to (0.0) },
        { "THRESHOLD", ParameterIds::threshold, "Up at the top", plain (Key::upKey), to (0.0) },
        { "THRESHOLD", ParameterIds::threshold, "Home", plain (Key::homeKey), to (-48.0) },
        { "RELEASE", ParameterIds::release, "Up", plain (Key::upKey), by (release, 0.01) },
        { "RELEASE", ParameterIds::release, "Shift+Down", with (Key::downKey, Mods::shiftModifier), by (release, -0.001) },
        { "RELEASE", ParameterIds::release, "Page Up", plain (Key::pageUpKey), by (release, 0.1) },
        { "ATTACK", ParameterIds::attack, "Home", plain (Key::homeKey), to (1.0) },
        // At the steep foot of the skewed travel a thousandth is less than a grid step.
        { "ATTACK", ParameterIds::attack, "Shift+Up at the foot", with (Key::upKey, Mods::shiftModifier), to (1.01) },
        { "ATTACK", ParameterIds::attack, "Up", plain (Key::upKey), by (attack, 0.01) },
        { "MIX", ParameterIds::mix, "Up at the top", plain (Key::upKey), to (1.0) },
        { "MIX", ParameterIds::mix, "Down", plain (Key::downKey), to (0.99) },
        { "MIX", ParameterIds::mix, "Shift+Down", with (Key::downKey, Mods::shiftModifier), to (0.98) },
        { "MIX", ParameterIds::mix, "Page Down", plain (Key::pageDownKey), by (mix, -0.1) },
    };

    for (const auto& p : presses)
    {
        SCOPED_TRACE (juce::String (p.caption) + " " + p.key);
        auto& knob = rig.knob (p.caption);
        const double before = rig.value (p.id);
        const auto expected = p.expected (before);
        HostLog host (rig.processor);

        EXPECT_TRUE (knob.keyPressed (p.press)) << "the knob's key";
        EXPECT_NEAR (rig.value (p.id), expected, oneGridStep) << "from " << before;
        EXPECT_EQ (EditorRig::textBox (knob).getText(), knob.getTextFromValue (rig.value (p.id)));

        const auto id = juce::String (p.id);
        const auto gesture = juce::StringArray { "begin " + id, "set " + id, "end " + id };

        if (std::abs (expected - before) > 0.5 * grid)
            EXPECT_EQ (host.events, gesture) << host.events.joinIntoString (", ");
        else
            EXPECT_TRUE (host.events.isEmpty()) << "nothing to tell at an end: " << host.events.joinIntoString (", ");
    }
}

TEST (KnobKeys, OtherKeysPassOnAndChangeNothing)
{
    EditorRig rig;
    HostLog host (rig.processor);
    auto& knob = rig.knob ("THRESHOLD");
    const auto before = rig.allValues();

    // Tab for the window to move the keyboard on; with Alt the arrows are the host's and the
    // system's; Return and Space do nothing to a knob.
    for (const auto& key : { plain (Key::tabKey), with (Key::upKey, Mods::altModifier), plain (Key::returnKey), plain (Key::spaceKey),
                             Key ('5') })
    {
        SCOPED_TRACE (key.getTextDescription());
        EXPECT_FALSE (knob.keyPressed (key));
    }

    EXPECT_EQ (rig.allValues(), before);
    EXPECT_TRUE (host.events.isEmpty()) << host.events.joinIntoString (", ");
}
