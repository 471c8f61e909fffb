// Where the editor's controls stand at the design, smallest and largest sizes, and how the window
// keeps to its limits and its aspect ratio.
#include "EditorRig.h"

#include <editor/EditorLayout.h>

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

TEST (EditorLayout, AWindowOfOtherProportionsShowsTheWholeFaceplateCentred)
{
    struct Forced
    {
        int width, height;
        Rect faceplate;  // where the faceplate lies: the largest of its proportions that fits
        std::vector<Placement> placements;
    };

    // clang-format off
    const Forced cases[] = {
        // Wider than the design: the design size, 200 pixels in from either side.
        { 1500, 480, { 200, 0, 1100, 480 }, { { "knob 0", { 255, 296, 145, 145 } }, { "menu", { 820, 42, 210, 30 } },
                                              { "BYPASS", { 1070, 180, 135, 32 } } } },
        // Taller than the largest size: the largest size's layout, 90 pixels down.
        { 1650, 900, { 0, 90, 1650, 720 }, { { "THRESHOLD", { 82, 495, 217, 39 } }, { "knob 0", { 82, 534, 217, 217 } },
                                             { "SAVE", { 1260, 153, 112, 45 } }, { "LOAD", { 1387, 153, 112, 45 } } } },
        // Twice the design size in a window 16 pixels too tall, as a host restored it.
        { 2200, 976, { 0, 8, 2200, 960 }, { { "knob 0", { 110, 600, 290, 290 } }, { "knob 5", { 1760, 600, 290, 290 } },
                                            { "menu", { 1240, 92, 420, 60 } } } },
        // 1200 / (1100 / 480) = 523.6: 524 high, (680 - 524) / 2 = 78 down; 296 * 524 / 480 = 323.1.
        { 1200, 680, { 0, 78, 1200, 524 }, { { "knob 0", { 60, 401, 158, 158 } } } },
        // Below the smallest size: 300 * 1100 / 480 = 687.5 wide, (800 - 688) / 2 = 56 in.
        { 800, 300, { 56, 0, 688, 300 }, { { "menu", { 443, 26, 131, 18 } } } },
        // Sizes a constrainer or a host rounds to: the window is filled.
        { 1101, 480, { 0, 0, 1101, 480 }, { { "knob 5", { 880, 296, 145, 145 } } } },
        { 1000, 437, { 0, 0, 1000, 437 }, { { "knob 0", { 50, 269, 131, 132 } } } },
    };
    // clang-format on

    EditorRig rig;
    auto& editor = rig.editor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        editor.setSize (c.width, c.height);
        ASSERT_EQ (editor.getBounds(), Rect (0, 0, c.width, c.height)) << "a host's size is kept";

        EXPECT_EQ (EditorLayout::faceplateArea (c.width, c.height), c.faceplate) << EditorLayout::faceplateArea (c.width, c.height).toString();
        expectPlacements (rig, c.placements);

        // Every control lies on the faceplate; only the framework's corner resizer, which
        // resizes the window, stays in the window's corner.
        for (auto* child : editor.getChildren())
        {
            if (child->isVisible() && dynamic_cast<juce::ResizableCornerComponent*> (child) == nullptr)
            {
                EXPECT_TRUE (c.faceplate.contains (child->getBounds())) << child->getName() << " at " << child->getBounds().toString();
            }
        }
    }
}

TEST (EditorLayout, HostsAreAskedForScaledLimitsAtTheDesignProportions)
{
    struct Limits
    {
        float scale;
        int minWidth, minHeight, maxWidth, maxHeight;
    };

    // clang-format off
    const Limits limits[] = {
        { 1.0f,  880, 384, 1650,  720 },
        { 1.25f, 1100, 480, 2062,  900 },  // 1650 * 1.25 = 2062.5: no more than the limit
        { 1.5f,  1320, 576, 2475, 1080 },
        { 2.0f,  1760, 768, 3300, 1440 },
    };
    // clang-format on

    for (const auto& l : limits)
    {
        SCOPED_TRACE ("scale " + juce::String (l.scale));
        const auto host = EditorLayout::hostSizeLimits (l.scale);
        EXPECT_EQ (host.minimumWidth, l.minWidth);
        EXPECT_EQ (host.minimumHeight, l.minHeight);
        EXPECT_EQ (host.maximumWidth, l.maxWidth);
        EXPECT_EQ (host.maximumHeight, l.maxHeight);
        EXPECT_EQ (host.aspectRatio, 1100.0 / 480.0);
    }

    struct Request
    {
        int width, height;
        float scale;
        juce::Point<int> answer;
    };

    // clang-format off
    const Request requests[] = {
        { 1375, 600,  1.25f, { 1375, 600 } },   // a size of the design's proportions stays
        { 1719, 750,  1.25f, { 1719, 750 } },   // 750 * 1100 / 480 = 1718.75
        { 1500, 480,  1.0f,  { 1100, 480 } },   // too wide: the height decides
        { 1200, 680,  1.0f,  { 1200, 524 } },   // too tall: the width decides
        { 4000, 2000, 1.5f,  { 2475, 1080 } },  // beyond the largest
        { 4000, 500,  1.5f,  { 1320, 576 } },   // the height is below the smallest
        { 300,  100,  2.0f,  { 1760, 768 } },   // below the smallest
        { 2200, 976,  2.0f,  { 2200, 960 } },
    };
    // clang-format on

    for (const auto& r : requests)
    {
        EXPECT_EQ (EditorLayout::hostSizeFor (r.width, r.height, r.scale), r.answer)
            << r.width << "x" << r.height << " at " << r.scale;
    }
}

// The largest size on a screen at a host's scale, in units: within 1920 x 1080 less the room for a
// host's frame (1888 x 984 pixels) and others. A constrainer with it as its largest keeps it whether
// the width or the height leads, as the corner handle and the VST3 view's size check ask.
TEST (EditorLayout, TheLargestSizeThatFitsAScreenIsOneTheConstrainerKeeps)
{
    struct Case
    {
        juce::Rectangle<int> area;
        float scale;
        juce::Point<int> largest;
    };

    // clang-format off
    const Case cases[] = {
        { { 1888, 984 },   1.0f,  { 1650, 720 } },  // the limit, not the screen
        { { 1888, 984 },   1.25f, { 1510, 659 } },  // 1888 / 1.25 = 1510.4
        { { 1888, 984 },   1.5f,  { 1258, 549 } },  // 1887 x 823.5 pixels
        { { 1888, 984 },   2.0f,  { 944, 412 } },   // the width decides: 412 * 1100 / 480 = 944.2
        { { 1888, 984 },   3.0f,  { 880, 384 } },   // the smallest, though it does not fit
        { { 3000, 500 },   1.0f,  { 1146, 500 } },  // a wide, low area: the height decides
        { { 1334, 672 },   1.0f,  { 1334, 582 } },  // 1366 x 768 less the room
        { { 3808, 2064 },  2.0f,  { 1650, 720 } },  // 3840 x 2160 less the room
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.area.toString() + " at " + juce::String (c.scale));
        const auto largest = EditorLayout::largestFitting (c.area, c.scale);
        EXPECT_EQ (largest, c.largest);

        juce::ComponentBoundsConstrainer constrainer;
        constrainer.setSizeLimits (880, 384, largest.x, largest.y);
        constrainer.setFixedAspectRatio (1100.0 / 480.0);

        for (const auto leads : { 0, 1, 2 })  // the width, the height, both
        {
            juce::Rectangle<int> bounds (4000, 4000);
            constrainer.checkBounds (bounds, { 1100, 480 }, {}, false, false, leads != 0, leads != 1);
            EXPECT_EQ (bounds.getWidth(), largest.x) << "leading side " << leads;
            EXPECT_EQ (bounds.getHeight(), largest.y) << "leading side " << leads;
        }
    }
}

// Ardour sizes a VST3 view's window itself when the view lets it, and then the corner handle could
// not make the editor smaller; every other host, and Ardour's LV2 hosting, may size the window.
TEST (EditorLayout, OnlyArdourHostingTheVst3ModuleLeavesTheWindowsSizeToTheEditor)
{
    using Host = juce::PluginHostType;
    using Wrapper = juce::AudioProcessor;

    struct Case
    {
        Wrapper::WrapperType wrapper;
        Host::HostType host;
        bool hostMaySize;
    };
    const Case cases[] = {
        { Wrapper::wrapperType_VST3, Host::Ardour, false },
        { Wrapper::wrapperType_VST3, Host::Reaper, true },
        { Wrapper::wrapperType_VST3, Host::BitwigStudio, true },
        { Wrapper::wrapperType_VST3, Host::UnknownHost, true },
        { Wrapper::wrapperType_LV2, Host::Ardour, true },
        { Wrapper::wrapperType_Undefined, Host::Ardour, true },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (Editor::hostMaySizeTheWindow (c.wrapper, c.host), c.hostMaySize)
            << Wrapper::getWrapperTypeDescription (c.wrapper) << " in host type " << (int) c.host;
    }

    // The VST3 view answers canResize from this; the editor itself is resizable in every host.
    EditorRig rig;
    EXPECT_TRUE (rig.editor().isResizable());
}
