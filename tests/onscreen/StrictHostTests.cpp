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

    Run runStrictHost (const juce::StringArray& extraArguments, const juce::String& screenshotFolder)
    {
        juce::StringArray command { TARSEL_STRICT_HOST, "--plugin", TARSEL_BUNDLE, "--screenshots",
                                    juce::File (TARSEL_SCREENSHOT_DIR).getChildFile (screenshotFolder).getFullPathName() };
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
