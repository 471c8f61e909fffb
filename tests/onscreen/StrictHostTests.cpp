// The editor in a host that follows the SDK's documented order for sizing to the letter
// (tarsel-strict-host, on a private X display): its window at 1650 x 720 after a content scale of
// 1.5 and at each other scale, following the corner handle and a drag of its bottom edge both ways,
// the faceplate filling it to the last row and column; and in a host that keeps its window's size,
// an editor that stays whole inside it.
// GoogleTest before the X headers, which define None.
#include <gtest/gtest.h>

#include <windowrig/VirtualDisplay.h>

using namespace windowrig;

namespace
{
    struct Run
    {
        juce::String output;
        int exitCode = -1;
    };

    /** Runs the host on the private display, or on another one that is named. */
    Run runStrictHost (const juce::StringArray& extraArguments, const juce::String& screenshotFolder, const juce::String& display = {})
    {
        juce::StringArray command;

        if (display.isNotEmpty())
            command.addArray ({ "env", "DISPLAY=" + display });

        command.addArray ({ TARSEL_STRICT_HOST, "--plugin", TARSEL_BUNDLE, "--screenshots",
                            juce::File (TARSEL_SCREENSHOT_DIR).getChildFile (screenshotFolder).getFullPathName() });
        command.addArray (extraArguments);

        juce::ChildProcess process;
        Run run;

        if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return run;

        run.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        run.exitCode = (int) process.getExitCode();

        // In a Debug build the framework's assertions and leaks in the bundle are printed by the
        // host's process, where the test's own check does not see them.
        for (const auto* complaint : { "JUCE Assertion failure", "Leaked objects detected" })
            EXPECT_FALSE (run.output.contains (complaint)) << run.output;

        return run;
    }
}

TEST (StrictHost, TheWindowFollowsEveryScaleTheCornerHandleAndTheBottomEdge)
{
    ASSERT_TRUE (useVirtualDisplay()) << "Xvfb did not start";
    const auto run = runStrictHost ({}, "strict-host");

    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("all checks held")) << run.output;
    EXPECT_TRUE (run.output.contains ("step content scale 1.5: window 1650x720")) << run.output;

    for (const auto* step : { "opened", "content scale 1.25", "content scale 2", "content scale 1 again", "corner handle dragged larger",
                              "corner handle dragged smaller", "bottom edge dragged down", "bottom edge dragged up" })
        EXPECT_TRUE (run.output.contains (juce::String ("step ") + step)) << step << " did not run:\n"
                                                                          << run.output;

    EXPECT_FALSE (run.output.contains ("X error")) << run.output;
}

TEST (StrictHost, AHostThatKeepsItsWindowGetsTheWholeEditorInIt)
{
    ASSERT_TRUE (useVirtualDisplay()) << "Xvfb did not start";
    const auto run = runStrictHost ({ "--refuse" }, "strict-host-refusing");

    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("all checks held")) << run.output;
    EXPECT_TRUE (run.output.contains ("step content scale 1.5, window kept: window 1100x480")) << run.output;
}

// On a 1920 x 1080 screen, less room for the host's window frame (1888 x 984 pixels), the editor
// keeps the host's content scale and opens at the largest of its sizes that fits, never below its
// smallest; at 2 the corner handle enlarges it up to where the screen ends and no further, and
// shrinks it to the smallest size, as does the window's bottom edge.
TEST (StrictHost, OnAScreenSmallerThanTheEditorAtTheScaleItOpensAtTheLargestSizeThatFits)
{
    ASSERT_TRUE (useVirtualDisplay()) << "Xvfb did not start";
    ASSERT_TRUE (fullHdDisplay().name.isNotEmpty()) << "the 1920 x 1080 Xvfb did not start";
    const auto run = runStrictHost ({ "--scales", "1,1.25,1.5,2,3", "--handle-scale", "2" }, "strict-host-full-hd", fullHdDisplay().name);

    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("all checks held")) << run.output;

    // clang-format off
    const std::pair<const char*, const char*> windows[] = {
        { "content scale 1",               "1100x480"  },
        { "content scale 1.25",            "1375x600"  },
        { "content scale 1.5",             "1650x720"  },   // the design size fits
        { "content scale 2",               "1888x824"  },   // 944 x 412 units, not 1100 x 480
        { "content scale 3",               "2640x1152" },   // the smallest, 880 x 384, does not fit
        { "content scale 2 for the handle", "1760x768" },   // 880 x 384 units kept from 3
        { "corner handle dragged larger",  "1888x824"  },   // 220 units asked, 64 allowed
        { "corner handle dragged smaller", "1760x768"  },
        { "corner handle dragged past the smallest size", "1760x768" },
        { "bottom edge dragged down",      "1888x824"  },
    };
    // clang-format on

    for (const auto& [step, window] : windows)
        EXPECT_TRUE (run.output.contains (juce::String ("step ") + step + ": window " + window + ", ")) << step << " should give " << window << ":\n"
                                                                                                        << run.output;

    EXPECT_FALSE (run.output.contains ("X error")) << run.output;
}
