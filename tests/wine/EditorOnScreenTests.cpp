// The Windows module's editor on screen, in the window of a per-monitor DPI-aware host of our own
// (tarsel-editor-host), as validators and DAWs show it: at the display's scale it fills its window,
// the faceplate is there once, and it follows the host's automation. And in a host that calls the
// view in the SDK's documented order for sizing (tarsel-strict-host): the window follows every
// content scale, the corner handle and the bottom edge, the faceplate filling it to the last row
// and column. tests/wine/run-tests.sh runs this on a private display at Windows' usual display
// scales, naming the scale in TARSEL_DISPLAY_SCALE; without one it skips.
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
    struct Shown
    {
        juce::String output;
        int exitCode = -1;
        juce::Image screenshot, halfway;
    };

    /** The editor opened for a few seconds while the host automates its parameters, photographed
        halfway and at the end.
    */
    struct Run
    {
        juce::String output;
        int exitCode = -1;
    };

    Run runProgram (const juce::StringArray& command)
    {
        juce::ChildProcess process;
        Run run;

        if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return run;

        run.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        run.exitCode = (int) process.getExitCode();
        return run;
    }

    Shown showEditor()
    {
        const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tarsel-editor-on-screen.png");
        const auto halfwayFile = file.getSiblingFile ("tarsel-editor-on-screen-halfway.png");
        file.deleteFile();
        halfwayFile.deleteFile();

        const auto run = runProgram ({ TARSEL_EDITOR_HOST, "--plugin", TARSEL_BUNDLE, "--seconds", "3", "--automate",
                                       "--screenshot", file.getFullPathName() });
        Shown shown;
        shown.output = run.output;
        shown.exitCode = run.exitCode;
        shown.screenshot = juce::ImageFileFormat::loadFrom (file);
        shown.halfway = juce::ImageFileFormat::loadFrom (halfwayFile);
        return shown;
    }

    /** The runs of dark pixels along a row, as [start, end) pairs. */
    std::vector<juce::Range<int>> darkRuns (const juce::Image& image, int y)
    {
        constexpr float darkBelow = 0.3f;
        std::vector<juce::Range<int>> runs;

        for (int x = 0; x < image.getWidth(); ++x)
        {
            if (image.getPixelAt (x, y).getPerceivedBrightness() >= darkBelow)
                continue;

            if (! runs.empty() && runs.back().getEnd() == x)
                runs.back().setEnd (x + 1);
            else
                runs.push_back ({ x, x + 1 });
        }

        return runs;
    }
}

TEST (EditorOnScreen, FillsItsWindowOnceAtTheDisplaysScale)
{
    const auto expectedScale = juce::SystemStats::getEnvironmentVariable ("TARSEL_DISPLAY_SCALE", {});

    if (expectedScale.isEmpty())
        GTEST_SKIP() << "no display scale named: tests/wine/run-tests.sh runs this on a private display";

    const auto scale = expectedScale.getDoubleValue();
    const auto shown = showEditor();
    ASSERT_EQ (shown.exitCode, 0) << shown.output;
    ASSERT_TRUE (shown.screenshot.isValid()) << shown.output;
    EXPECT_TRUE (shown.output.contains ("display scale " + expectedScale)) << "the host did not see Wine's DPI: " << shown.output;

    // The design size, 1100 x 480, in the screen's pixels.
    const auto& shot = shown.screenshot;
    EXPECT_NEAR (shot.getWidth(), 1100.0 * scale, 1.0) << shown.output;
    EXPECT_NEAR (shot.getHeight(), 480.0 * scale, 1.0) << shown.output;

    // Across the faceplate at 120 units down, between the subtitle and the readouts, only the two
    // dark cheeks, 28 units wide at either edge: a second faceplate drawn at another scale, or a
    // picture that does not fill the window, adds or moves dark runs.
    const auto runs = darkRuns (shot, juce::roundToInt (120.0 * scale));
    ASSERT_EQ (runs.size(), 2u) << shown.output;
    constexpr double tolerancePx = 2.0;
    EXPECT_NEAR (runs[0].getStart(), 0.0, tolerancePx);
    EXPECT_NEAR (runs[0].getEnd(), 28.0 * scale, tolerancePx);
    EXPECT_NEAR (runs[1].getStart(), 1072.0 * scale, tolerancePx);
    EXPECT_NEAR (runs[1].getEnd(), shot.getWidth(), tolerancePx);

    // The knobs the host turned show other positions at the end than halfway.
    ASSERT_EQ (shown.halfway.getBounds(), shot.getBounds());
    const auto knobRow = juce::Rectangle<double> (55.0, 296.0, 990.0, 120.0) * scale;
    int changedPixels = 0;

    for (int y = (int) knobRow.getY(); y < (int) knobRow.getBottom(); ++y)
        for (int x = (int) knobRow.getX(); x < (int) knobRow.getRight(); ++x)
            changedPixels += shot.getPixelAt (x, y) != shown.halfway.getPixelAt (x, y) ? 1 : 0;

    EXPECT_GT (changedPixels, 0) << "the knobs did not follow the host's automation on screen";

    const auto kept = juce::File (TARSEL_SCREENSHOT_DIR).getChildFile ("editor-on-screen-" + expectedScale + ".png");
    kept.deleteFile();
    juce::FileOutputStream out (kept);
    juce::PNGImageFormat().writeImageToStream (shot, out);
    std::cout << "screenshot: " << kept.getFullPathName() << "\n";
}

TEST (EditorOnScreen, AHostFollowingTheSdksOrderSizesItsWindowToTheEditor)
{
    const auto expectedScale = juce::SystemStats::getEnvironmentVariable ("TARSEL_DISPLAY_SCALE", {});

    if (expectedScale.isEmpty())
        GTEST_SKIP() << "no display scale named: tests/wine/run-tests.sh runs this on a private display";

    const auto scale = expectedScale.getDoubleValue();
    const auto shots = juce::File (TARSEL_SCREENSHOT_DIR).getChildFile ("strict-host-" + expectedScale);
    const auto run = runProgram ({ TARSEL_STRICT_HOST, "--plugin", TARSEL_BUNDLE, "--screenshots", shots.getFullPathName() });

    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("display scale " + expectedScale)) << "the host did not see Wine's DPI: " << run.output;
    EXPECT_TRUE (run.output.contains ("all checks held")) << run.output;

    // Opened at the display's scale, the design size in the screen's pixels, and 1650 x 720 at 1.5.
    const auto opened = juce::String (juce::roundToInt (1100.0 * scale)) + "x" + juce::String (juce::roundToInt (480.0 * scale));
    EXPECT_TRUE (run.output.contains ("step opened: window " + opened + ", ")) << run.output;
    EXPECT_TRUE (run.output.contains ("step content scale 1.5: window 1650x720")) << run.output;
    std::cout << "screenshots: " << shots.getFullPathName() << "\n";

    // A host that keeps its window at the size the view first reported, and never tells it another,
    // gets the whole editor inside it at every scale (once, at 150 %, where the editor opens at a
    // scale its window does not fit).
    if (expectedScale == "1.5")
    {
        const auto keeping = runProgram ({ TARSEL_STRICT_HOST, "--plugin", TARSEL_BUNDLE, "--refuse", "--screenshots", shots.getFullPathName() + "-kept" });
        EXPECT_EQ (keeping.exitCode, 0) << keeping.output;
        EXPECT_TRUE (keeping.output.contains ("all checks held")) << keeping.output;
    }
}
