// The plug-in's editor opened through the VST3 interface in a real X window, as a DAW opens it: on a
// private Xvfb display that the test starts itself, resized, closed, reopened, photographed, and
// clicked and typed into through the X server.
#include <host/BuiltBundle.h>
#include <windowrig/FakeInput.h>

#include <gtest/gtest.h>

#include <functional>

using namespace windowrig;

namespace
{
    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }

    /** Clicks a knob's value box and waits until the box shows its text editor. */
    bool openValueBox (FakeInput& input, juce::Point<int> boxCentre)
    {
        const auto area = juce::Rectangle<int> (90, 20).withCentre (boxCentre);
        const auto closed = grabScreen (area);
        input.click (boxCentre);
        return waitFor ([&] { return ! samePixels (grabScreen (area), closed); });
    }
}

/** The plug-in loaded through VST3 on the private display. Whatever a test does with its editor, no
    parameter may have moved at the end.
*/
class EditorWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (useVirtualDisplay()) << "Xvfb did not start";

        plugin = loadBuiltBundle (48000.0, 480);
        ASSERT_NE (plugin, nullptr);
        before = parameterValues (*plugin);
    }

    void TearDown() override
    {
        if (plugin != nullptr)
        {
            EXPECT_EQ (parameterValues (*plugin), before);
        }
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::vector<float> before;
};

TEST_F (EditorWindow, OpensResizesClosesAndReopensUnderX)
{
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 1100);
        EXPECT_EQ (editor->getHeight(), 480);

        HostWindow window (*editor);
        EXPECT_TRUE (showsFaceplate (waitForFaceplate (*editor, 1.0f), 1.0f)) << "faceplate never appeared";

        // The host asks for sizes; the plug-in's limits and fixed ratio decide.
        struct Request
        {
            int width, height;
            juce::Rectangle<int> expected;
        };
        const Request requests[] = {
            { 3000, 1400, { 1650, 720 } },
            { 400, 300, { 880, 384 } },
        };

        for (const auto& r : requests)
        {
            editor->setSize (r.width, r.height);
            EXPECT_TRUE (waitFor ([&] { return editor->getLocalBounds() == r.expected; }))
                << "asked for " << r.width << "x" << r.height << ", got " << editor->getWidth() << "x" << editor->getHeight();
        }

        editor->setSize (1650, 720);
        EXPECT_TRUE (showsFaceplate (waitForFaceplate (*editor, 1.5f), 1.5f)) << "faceplate not redrawn at 1650x720";

        closeEditor (window, editor);
    }

    std::unique_ptr<juce::AudioProcessorEditor> reopened (plugin->createEditorIfNeeded());
    ASSERT_NE (reopened, nullptr);
    HostWindow window (*reopened);
    const auto shot = waitForFaceplate (*reopened, (float) reopened->getWidth() / 1100.0f);
    EXPECT_TRUE (showsFaceplate (shot, (float) reopened->getWidth() / 1100.0f)) << "faceplate missing after reopening";

    const auto file = juce::File (TARSEL_SCREENSHOT_DIR).getChildFile ("editor-window.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    EXPECT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (shot, out)) << file.getFullPathName();
    std::cout << "screenshot: " << file.getFullPathName() << " (" << shot.getWidth() << "x" << shot.getHeight()
              << "), X errors ignored: " << xErrors << "\n";

    closeEditor (window, reopened);
}

TEST_F (EditorWindow, OpenedResizedAndClosedRepeatedlyWhileAudioRuns)
{
    PacedAudio audio (*plugin);
    juce::Random random (8);
    int distinctMeterPictures = 0;

    for (int cycle = 0; cycle < 4; ++cycle)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        HostWindow window (*editor);

        for (int resize = 0; resize < 3; ++resize)
        {
            editor->setSize (880 + random.nextInt (771), 384 + random.nextInt (337));
            EXPECT_TRUE (waitFor ([&] { return std::abs ((double) editor->getWidth() / editor->getHeight() - 1100.0 / 480.0) < 0.01; }))
                << editor->getWidth() << "x" << editor->getHeight();
        }

        // The needle follows the swinging level: the meter's face looks different over time.
        const auto scale = (float) editor->getWidth() / 1100.0f;
        ASSERT_TRUE (showsFaceplate (waitForFaceplate (*editor, scale), scale)) << "cycle " << cycle;
        const auto meterArea = juce::Rectangle<float> (400, 128, 300, 122).transformedBy (juce::AffineTransform::scale (scale)).toNearestInt() + editor->getScreenPosition();
        const auto first = grabScreen (meterArea);

        if (waitFor ([&] { return ! samePixels (grabScreen (meterArea), first); }))
            ++distinctMeterPictures;

        closeEditor (window, editor);
    }

    EXPECT_EQ (distinctMeterPictures, 4) << "the needle did not move while the editor was open";
    EXPECT_EQ (audio.badSamples.load(), 0);
}

// A popup takes the keyboard from the plug-in's window when it is clicked. The click that then
// opens a value box gives the window the keyboard back; the typed text must reach the box.
TEST_F (EditorWindow, TypingReachesAValueBoxOpenedAfterThePresetMenu)
{
    FakeInput input;
    ASSERT_TRUE (input.works()) << "no XTEST on the private display";

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    HostWindow window (*editor);
    ASSERT_TRUE (showsFaceplate (waitForFaceplate (*editor, 1.0f), 1.0f)) << "faceplate never appeared";

    // At the design size: THRESHOLD's value box, the preset menu and its first item, "Default".
    const auto origin = editor->getScreenPosition();
    const auto thresholdBox = origin + juce::Point<int> (127, 428);
    const auto presetMenu = origin + juce::Point<int> (725, 57);
    const auto firstMenuItem = origin + juce::Point<int> (685, 87);
    auto* threshold = hostkit::findParameter (*plugin, "threshold");
    ASSERT_NE (threshold, nullptr);

    const auto thresholdBecomes = [&] (const juce::String& text) {
        return waitFor ([&] { return threshold->getCurrentValueAsText() == text; });
    };

    ASSERT_TRUE (openValueBox (input, thresholdBox)) << "the value box did not open";
    input.typeAndEnter ("-20");
    EXPECT_TRUE (thresholdBecomes ("-20.00")) << "typing into a box in a fresh window gave "
                                              << threshold->getCurrentValueAsText();

    const auto menuShown = [&] { return grabScreen ({ firstMenuItem.x, firstMenuItem.y, 1, 1 })
                                            .getPixelAt (0, 0)
                                            .getPerceivedBrightness()
                                      < 0.4f; };
    input.click (presetMenu);
    ASSERT_TRUE (waitFor (menuShown)) << "the preset menu did not open over the faceplate";
    pumpMessages (300);  // the framework's menu takes no click on an item in its first 250 ms
    input.click (firstMenuItem);

    ASSERT_TRUE (waitFor ([&] { return ! menuShown(); })) << "the preset menu did not close";
    EXPECT_TRUE (thresholdBecomes ("-18.00")) << "the menu named no preset after the typed value, so \"Default\" applies";

    ASSERT_TRUE (openValueBox (input, thresholdBox)) << "the value box did not open after the menu";
    input.typeAndEnter ("-21");
    EXPECT_TRUE (thresholdBecomes ("-21.00")) << "typing into a box after the preset menu gave "
                                              << threshold->getCurrentValueAsText();

    threshold->setValueNotifyingHost (threshold->getDefaultValue());  // as the test found it

    closeEditor (window, editor);
}

// A host's display scale (its VST3 content scale) makes the window that many times larger, and its
// limits with it; the corner handle, dragged through the X server, resizes the host's window.
TEST_F (EditorWindow, AtAHostScaleTheLimitsScaleAndTheCornerResizesTheWindow)
{
    FakeInput input;
    ASSERT_TRUE (input.works()) << "no XTEST on the private display";

    struct Size
    {
        int width, height;
    };

    struct Scaled
    {
        float scale;
        Size opened, largest, smallest, dragged;
    };

    // From the smallest size the handle, 4 pixels in from the corner, is dragged 150 pixels right
    // and 60 down: at 1.5, 100 x 40 units, so 880 x 384 becomes 980 x 424, and the width decides:
    // 980 x 428 units, 1470 x 642 pixels. At 1.25, 1000 x 432 units, 1000 x 436, 1250 x 545.
    // clang-format off
    const Scaled scales[] = {
        { 1.25f, { 1375, 600 }, { 2062, 900 },  { 1100, 480 }, { 1250, 545 } },  // 1650 * 1.25 = 2062.5
        { 1.5f,  { 1650, 720 }, { 2475, 1080 }, { 1320, 576 }, { 1470, 642 } },
    };
    // clang-format on

    const auto text = [] (Size size) { return std::to_string (size.width) + "x" + std::to_string (size.height); };
    const auto sizeOf = [&text] (const juce::Component& c) { return text ({ c.getWidth(), c.getHeight() }); };

    for (const auto& s : scales)
    {
        SCOPED_TRACE ("scale " + juce::String (s.scale));
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->setScaleFactor (s.scale);  // the host's: it hands the plug-in its content scale
        HostWindow window (*editor);
        ASSERT_TRUE (showsFaceplate (waitForFaceplate (*editor, s.scale), s.scale)) << "faceplate never appeared";
        EXPECT_EQ (sizeOf (*editor), text (s.opened));

        const auto becomes = [&] (Size size) { return waitFor ([&] { return sizeOf (*editor) == text (size); }); };

        // The host asks the plug-in what it may be; these are host pixels, one per screen pixel.
        editor->setSize (4000, 2000);
        EXPECT_TRUE (waitFor ([&] { return std::abs (editor->getWidth() - s.largest.width) <= 1
                                        && std::abs (editor->getHeight() - s.largest.height) <= 1; }))
            << "largest: " << sizeOf (*editor);

        editor->setSize (300, 100);
        EXPECT_TRUE (becomes (s.smallest)) << "smallest: " << sizeOf (*editor);

        const auto corner = editor->getScreenBounds().getBottomRight() - juce::Point<int> (4, 4);
        input.drag (corner, corner + juce::Point<int> (150, 60));
        EXPECT_TRUE (becomes (s.dragged)) << "dragged larger: " << sizeOf (*editor);

        // Then 300 left and 150 up, past the smallest size, which holds.
        const auto grownCorner = editor->getScreenBounds().getBottomRight() - juce::Point<int> (4, 4);
        input.drag (grownCorner, grownCorner - juce::Point<int> (300, 150));
        EXPECT_TRUE (becomes (s.smallest)) << "dragged smaller: " << sizeOf (*editor);

        const auto smallestScale = s.scale * (float) s.smallest.width / (float) s.opened.width;
        EXPECT_TRUE (showsFaceplate (waitForFaceplate (*editor, smallestScale), smallestScale));
        closeEditor (window, editor);
    }
}
