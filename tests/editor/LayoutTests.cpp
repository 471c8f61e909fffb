// Where the editor's controls stand at the design, smallest and largest sizes, and how the window
// keeps to its limits and its aspect ratio.
#include "EditorRig.h"

#include <gtest/gtest.h>

namespace
{
    using Rect = juce::Rectangle<int>;

    // The order matters: an entry's index is both the number in "knob N" and the column the
    // control stands in, so "knob 5" is MIX, in the last column.
    const char* const captions[] = { "THRESHOLD", "RATIO", "ATTACK", "RELEASE", "MAKEUP", "MIX" };

    struct Placement
    {
        juce::String control;  // a caption, "knob N", or a button or menu
        Rect expected;
    };

    // Any name that matches no earlier case is looked up as a caption. The number after "knob "
    // indexes captions directly, so it must be 0 to 5.
    Rect boundsOf (const EditorRig& rig, const juce::String& control)
    {
        if (control.startsWith ("knob "))
            return rig.knob (captions[control.getTrailingIntValue()]).getBounds();
        if (control == "menu")
            return rig.presetBox().getBounds();
        if (control == "SAVE" || control == "LOAD" || control == "BYPASS")
            return rig.button (control).getBounds();
        return rig.caption (control).getBounds();
    }

    void expectPlacements (const EditorRig& rig, const std::vector<Placement>& placements)
    {
        // EXPECT rather than ASSERT, so one misplaced control does not hide the others.
        for (const auto& p : placements)
            EXPECT_EQ (boundsOf (rig, p.control), p.expected) << p.control << " at " << rig.editor().getWidth() << "x" << rig.editor().getHeight();
    }
}

TEST (EditorLayout, DesignSizeMatchesTheReferenceLayout)
{
    EditorRig rig;
    // No size has been set yet, so this is the size the editor opens at. The placements below hold
    // only there, hence the ASSERT.
    ASSERT_EQ (rig.editor().getBounds(), Rect (0, 0, 1100, 480));

    std::vector<Placement> placements {
        { "menu", { 620, 42, 210, 30 } },
        { "SAVE", { 840, 42, 75, 30 } },
        { "LOAD", { 925, 42, 75, 30 } },
        { "BYPASS", { 870, 180, 135, 32 } },
    };

    // Columns are 165 apart: for i = 5, x is 55 + 825 = 880. Each caption ends at 270 + 26 = 296,
    // where its knob begins.
    for (int i = 0; i < 6; ++i)
    {
        placements.push_back ({ captions[i], { 55 + 165 * i, 270, 145, 26 } });
        placements.push_back ({ "knob " + juce::String (i), { 55 + 165 * i, 296, 145, 145 } });
    }

    expectPlacements (rig, placements);
}

TEST (EditorLayout, SmallestAndLargestSizesCutFractionsOff)
{
    EditorRig rig;

    rig.editor().setSize (880, 384);
    // The scale is 0.8: the knobs' y of 296 becomes 236.8 and is cut to 236, and the menu's 42
    // becomes 33.6, cut to 33.
    expectPlacements (rig, {
                               // clang-format off
        { "THRESHOLD", { 44, 216, 116, 20 } }, { "knob 0", { 44, 236, 116, 116 } },
        { "knob 5", { 704, 236, 116, 116 } },  { "menu", { 496, 33, 168, 24 } },
        { "SAVE", { 672, 33, 60, 24 } },       { "LOAD", { 740, 33, 60, 24 } },
        { "BYPASS", { 696, 144, 108, 25 } },
    });
    // clang-format on

    rig.editor().setSize (1650, 720);
    // At 1.5, x and width are cut separately: 82.5 gives 82 and 217.5 gives 217, so the first knob
    // ends at 299, not 300.
    expectPlacements (rig, {
                               // clang-format off
        { "THRESHOLD", { 82, 405, 217, 39 } }, { "knob 0", { 82, 444, 217, 217 } },
        { "knob 1", { 330, 444, 217, 217 } },  { "menu", { 930, 63, 315, 45 } },
        { "SAVE", { 1260, 63, 112, 45 } },     { "LOAD", { 1387, 63, 112, 45 } },
        { "BYPASS", { 1305, 270, 202, 48 } },
    });
    // clang-format on
}

TEST (EditorLayout, SizeRequestsAreKeptWithinTheLimitsAndTheRatio)
{
    EditorRig rig;
    EXPECT_TRUE (rig.editor().isResizable());
    ASSERT_NE (rig.editor().getConstrainer(), nullptr);
    EXPECT_EQ (rig.editor().getConstrainer()->getFixedAspectRatio(), 1100.0 / 480.0);

    struct Request
    {
        Rect asked;
        // Equal where only one width is acceptable, a range where either side of the request could
        // decide the result.
        int minWidth, maxWidth;
    };
    const Request requests[] = {
        { { 0, 0, 4000, 2000 }, 1650, 1650 },  // too large
        { { 0, 0, 300, 100 }, 880, 880 },      // too small
        { { 0, 0, 1650, 480 }, 880, 1650 },    // off the ratio
        { { 0, 0, 1000, 720 }, 880, 1650 },
        { { 0, 0, 1375, 600 }, 1375, 1375 },  // a legal size stays as it is
    };

    // Whole-number sides cannot always meet the ratio exactly. The tolerance is in units of width,
    // and one unit of height is worth about 2.29 of them.
    constexpr double ratioToleranceUnits = 1.0;

    for (const auto& r : requests)
    {
        // Unlike setSize, this goes through the constrainer. The editor is shared, so each request
        // starts from the bounds the previous one left.
        rig.editor().setBoundsConstrained (r.asked);
        const auto w = rig.editor().getWidth(), h = rig.editor().getHeight();
        SCOPED_TRACE (r.asked.toString() + " gave " + juce::String (w) + "x" + juce::String (h));

        EXPECT_GE (w, r.minWidth);
        EXPECT_LE (w, r.maxWidth);
        EXPECT_GE (h, 384);
        EXPECT_LE (h, 720);
        EXPECT_NEAR (w, h * 1100.0 / 480.0, ratioToleranceUnits);
        // The last knob's design bounds, 880, 296, 145 x 145, scaled to the new size and cut off.
        const auto sx = (float) w / 1100.0f, sy = (float) h / 480.0f;
        // At 1375 x 600 both scales are 1.25, which gives 1100, 370, 181 x 181.
        EXPECT_EQ (rig.knob ("MIX").getBounds(), Rect ((int) (880 * sx), (int) (296 * sy), (int) (145 * sx), (int) (145 * sy)))
            << "laid out again";
    }
}
