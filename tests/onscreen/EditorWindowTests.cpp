// The plug-in's editor opened through the VST3 interface in a real X window, as a DAW opens it: on a
// private Xvfb display that the test starts itself, resized, closed, reopened, photographed, and
// clicked and typed into through the X server.
#include <host/BuiltBundle.h>
#include <windowrig/VirtualDisplay.h>
#include <windowrig/WindowRig.h>

#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <functional>

using namespace windowrig;

namespace
{
    /** Clicks and keys as the X server gets them from a mouse and a keyboard (the XTEST extension),
        through a connection of our own; the framework's events are handled while they arrive.
    */
    struct FakeInput
    {
        FakeInput() { display = XOpenDisplay (virtualDisplay().name.toRawUTF8()); }
        ~FakeInput()
        {
            if (display != nullptr) XCloseDisplay (display);
        }

        bool works() const
        {
            int event = 0, error = 0, major = 0, minor = 0;
            return display != nullptr && XTestQueryExtension (display, &event, &error, &major, &minor);
        }

        void click (juce::Point<int> screenPosition)
        {
            XTestFakeMotionEvent (display, -1, screenPosition.x, screenPosition.y, CurrentTime);
            XFlush (display);
            pumpMessages (pressMs);
            XTestFakeButtonEvent (display, 1, True, CurrentTime);
            XFlush (display);
            pumpMessages (pressMs);  // a finger's click: a menu sees the button down before it goes up
            XTestFakeButtonEvent (display, 1, False, CurrentTime);
            XFlush (display);
            pumpMessages (settleMs);
        }

        /** Types digits, '-' and '.', then Enter. */
        void typeAndEnter (const char* text)
        {
            for (const auto* c = text; *c != 0; ++c)
                key (*c == '-' ? XK_minus : *c == '.' ? XK_period
                                                      : (KeySym) (XK_0 + (*c - '0')));

            key (XK_Return);
            pumpMessages (settleMs);
        }

        void key (KeySym symbol)
        {
            const auto code = XKeysymToKeycode (display, symbol);
            XTestFakeKeyEvent (display, code, True, CurrentTime);
            XTestFakeKeyEvent (display, code, False, CurrentTime);
            XFlush (display);
        }

        static constexpr int pressMs = 100, settleMs = 700;
        Display* display = nullptr;
    };

    /** Pumps the message loop until the condition holds, for at most 5 s. */
    bool waitFor (const std::function<bool()>& condition)
    {
        for (int attempt = 0; attempt < 50; ++attempt)
        {
            if (condition())
                return true;

            pumpMessages (100);
        }

        return condition();
    }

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
            pumpMessages (300);
            EXPECT_EQ (editor->getLocalBounds(), r.expected) << "asked for " << r.width << "x" << r.height;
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
            pumpMessages (100);
            EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), 1100.0 / 480.0, 0.01);
        }

        // The needle follows the swinging level: the meter's face looks different over time.
        const auto scale = (float) editor->getWidth() / 1100.0f;
        ASSERT_TRUE (showsFaceplate (waitForFaceplate (*editor, scale), scale)) << "cycle " << cycle;
        const auto meterArea = juce::Rectangle<float> (400, 128, 300, 122).transformedBy (juce::AffineTransform::scale (scale)).toNearestInt() + editor->getScreenPosition();
        juce::Image first = grabScreen (meterArea), last;

        for (int look = 0; look < 6; ++look)
        {
            pumpMessages (150);
            last = grabScreen (meterArea);

            if (! std::equal (juce::Image::BitmapData (first, juce::Image::BitmapData::readOnly).data,
                              juce::Image::BitmapData (first, juce::Image::BitmapData::readOnly).data
                                  + first.getWidth() * first.getHeight() * 3,
                              juce::Image::BitmapData (last, juce::Image::BitmapData::readOnly).data))
            {
                ++distinctMeterPictures;
                break;
            }
        }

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
    pumpMessages (300);  // a menu ignores a click on an item in its first 250 ms
    // The framework's menu sometimes takes a quick synthetic click for a hover; a user clicks again.
    for (int attempt = 0; attempt < 3 && menuShown(); ++attempt)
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
