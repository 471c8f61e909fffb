// The plug-in's editor opened through the VST3 interface in a real X window, as a DAW opens it: on a
// private Xvfb display that the test starts itself, resized, closed, reopened, photographed, and
// clicked and typed into through the X server.
#include <host/BuiltBundle.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The framework's own message pump, which the modal-loop-free build does not declare publicly.
namespace juce { bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); }

namespace
{
    /** A virtual X server on a free display number, alive until the process ends, so it
        outlives every window and display connection of the framework.
    */
    struct VirtualDisplay
    {
        VirtualDisplay()
        {
            // Far from :0, which every other program on this machine falls back to when DISPLAY is
            // unset: a test binary running beside this one must never connect to a server that
            // goes away under it.
            for (int number = 64; number < 128 && name.isEmpty(); ++number)
                if (! juce::File ("/tmp/.X11-unix/X" + juce::String (number)).exists()
                    && ! juce::File ("/tmp/.X" + juce::String (number) + "-lock").exists())
                    start (number);
        }

        ~VirtualDisplay()   { stop(); }

        void start (int number)
        {
            int pipeFds[2];

            if (pipe (pipeFds) != 0)
                return;

            const auto display = ":" + juce::String (number);
            serverPid = fork();

            if (serverPid == 0)
            {
                // The server dies with this process, even if a test crashes.
                prctl (PR_SET_PDEATHSIG, SIGTERM);
                dup2 (pipeFds[1], STDOUT_FILENO);
                close (pipeFds[0]);
                // -displayfd 1: the server prints the display number once it accepts clients.
                execlp ("Xvfb", "Xvfb", display.toRawUTF8(), "-displayfd", "1", "-screen", "0", "1920x1080x24",
                        "-nolisten", "tcp", (char*) nullptr);
                _exit (127);
            }

            close (pipeFds[1]);
            juce::String printed;
            char c = 0;

            while (serverPid > 0 && read (pipeFds[0], &c, 1) == 1 && c != '\n')
                printed << c;

            close (pipeFds[0]);

            if (printed.trim() == juce::String (number))
                name = display;
            else
                stop();   // taken meanwhile, or no Xvfb: the caller tries the next number
        }

        void stop()
        {
            if (serverPid > 0)
            {
                kill (serverPid, SIGTERM);
                waitpid (serverPid, nullptr, 0);
            }

            serverPid = -1;
        }

        pid_t serverPid = -1;
        juce::String name;
    };

    VirtualDisplay& virtualDisplay()
    {
        static VirtualDisplay display;
        return display;
    }

    int xErrors = 0;

    // A host that is not a JUCE application gets no X error handler from the framework, and Xlib's
    // default one ends the process on the first harmless error.
    int countXError (Display*, XErrorEvent*)
    {
        ++xErrors;
        return 0;
    }

    void pumpMessages (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

        while (juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (5);
    }

    /** Closes a hosted editor the way a careful host must. The framework's X embedding queues
        callbacks that hold a raw pointer to the embedding component when the plug-in's window
        moves, so the X events of the window's removal and their callbacks are handled before the
        editor is deleted. (The plug-in repaints at 30 Hz, so the queue is never empty for long.)
    */
    void closeEditor (juce::DocumentWindow& window, std::unique_ptr<juce::AudioProcessorEditor>& editor)
    {
        constexpr int removalMs = 500;
        window.clearContentComponent();
        pumpMessages (removalMs);
        editor.reset();
        pumpMessages (removalMs);
    }

    /** What the X server shows in an area of the screen, read back through a connection of our own. */
    juce::Image grabScreen (juce::Rectangle<int> area)
    {
        juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
        auto* display = XOpenDisplay (virtualDisplay().name.toRawUTF8());

        if (display == nullptr)
            return image;

        if (auto* x = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                 (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap))
        {
            for (int py = 0; py < area.getHeight(); ++py)
                for (int px = 0; px < area.getWidth(); ++px)
                {
                    const auto pixel = XGetPixel (x, px, py);
                    image.setPixelAt (px, py, juce::Colour ((juce::uint8) ((pixel & x->red_mask) >> 16),
                                                            (juce::uint8) ((pixel & x->green_mask) >> 8),
                                                            (juce::uint8) (pixel & x->blue_mask)));
                }

            XDestroyImage (x);
        }

        XCloseDisplay (display);
        return image;
    }

    /** Whether the faceplate is on screen: light panel beside the first knob, a warm meter face. */
    bool showsFaceplate (const juce::Image& shot, float scale)
    {
        const auto panel = shot.getPixelAt ((int) (45 * scale), (int) (140 * scale));
        const auto meter = shot.getPixelAt ((int) (550 * scale), (int) (150 * scale));
        return panel.getPerceivedBrightness() > 0.6f && meter.getPerceivedBrightness() > 0.7f
               && meter.getRed() > meter.getBlue() + 25;
    }

    /** Pumps the message loop until the faceplate shows in the editor's area, for at most 10 s. */
    juce::Image waitForFaceplate (juce::Component& editor, float scale)
    {
        juce::Image shot;

        for (int attempt = 0; attempt < 100; ++attempt)
        {
            pumpMessages (100);
            shot = grabScreen (editor.getScreenBounds());

            if (showsFaceplate (shot, scale))
                break;
        }

        return shot;
    }

    /** The host's window around a plug-in editor, as a DAW shows it. */
    struct HostWindow final : juce::DocumentWindow
    {
        explicit HostWindow (juce::AudioProcessorEditor& editor)
            : juce::DocumentWindow ("Vorn Tarsel Opto", juce::Colours::black, 0)
        {
            setContentNonOwned (&editor, true);
            setTopLeftPosition (20, 20);
            setVisible (true);
        }
    };
}

namespace
{
    /** Clicks and keys as the X server gets them from a mouse and a keyboard (the XTEST extension),
        through a connection of our own; the framework's events are handled while they arrive.
    */
    struct FakeInput
    {
        FakeInput()     { display = XOpenDisplay (virtualDisplay().name.toRawUTF8()); }
        ~FakeInput()    { if (display != nullptr) XCloseDisplay (display); }

        bool works() const
        {
            int event = 0, error = 0, major = 0, minor = 0;
            return display != nullptr && XTestQueryExtension (display, &event, &error, &major, &minor);
        }

        void click (juce::Point<int> screenPosition)
        {
            XTestFakeMotionEvent (display, -1, screenPosition.x, screenPosition.y, CurrentTime);
            XTestFakeButtonEvent (display, 1, True, CurrentTime);
            XTestFakeButtonEvent (display, 1, False, CurrentTime);
            XFlush (display);
            pumpMessages (settleMs);
        }

        /** Types digits, '-' and '.', then Enter. */
        void typeAndEnter (const char* text)
        {
            for (const auto* c = text; *c != 0; ++c)
                key (*c == '-' ? XK_minus : *c == '.' ? XK_period : (KeySym) (XK_0 + (*c - '0')));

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

        static constexpr int settleMs = 700;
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
        const auto& display = virtualDisplay();
        ASSERT_TRUE (display.name.isNotEmpty()) << "Xvfb did not start";
        setenv ("DISPLAY", display.name.toRawUTF8(), 1);
        XSetErrorHandler (countXError);

        plugin = loadBuiltBundle (48000.0, 480);
        ASSERT_NE (plugin, nullptr);
        before = parameterValues (*plugin);
    }

    void TearDown() override
    {
        if (plugin != nullptr)
            EXPECT_EQ (parameterValues (*plugin), before);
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
        struct Request { int width, height; juce::Rectangle<int> expected; };
        const Request requests[] = {
            { 3000, 1400, { 1650, 720 } },
            { 400, 300,   { 880, 384 } },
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

namespace
{
    /** A host's audio thread at real-time pace: half a second loud, half a second quiet, so the
        meters swing while the editor is open.
    */
    struct PacedAudio
    {
        explicit PacedAudio (juce::AudioPluginInstance& p) : plugin (p)
        {
            plugin.prepareToPlay (48000.0, blockSize);
            thread = std::thread ([this] { run(); });
        }

        ~PacedAudio()
        {
            running = false;
            thread.join();
            plugin.releaseResources();
        }

        void run()
        {
            juce::AudioBuffer<float> block (2, blockSize);
            juce::MidiBuffer midi;
            juce::Random random (2);

            for (int b = 0; running; ++b)
            {
                const auto level = (b * blockSize / 24000) % 2 == 0 ? 1.0f : 0.01f;

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        block.setSample (ch, i, level * (random.nextFloat() * 2.0f - 1.0f));

                plugin.processBlock (block, midi);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        if (! std::isfinite (block.getSample (ch, i)))
                            badSamples++;

                std::this_thread::sleep_for (std::chrono::microseconds (blockSize * 1000000 / 48000));
            }
        }

        static constexpr int blockSize = 480;
        juce::AudioPluginInstance& plugin;
        std::atomic<bool> running { true };
        std::atomic<int> badSamples { 0 };
        std::thread thread;
    };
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
        const auto meterArea = juce::Rectangle<float> (400, 128, 300, 122).transformedBy (juce::AffineTransform::scale (scale))
                                   .toNearestInt() + editor->getScreenPosition();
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

    // At the design size: THRESHOLD's value box, the preset menu and its first item, "Default",
    // which the menu already shows, so choosing it changes nothing.
    const auto origin = editor->getScreenPosition();
    const auto thresholdBox = origin + juce::Point<int> (127, 428);
    const auto presetMenu = origin + juce::Point<int> (725, 57);
    const auto firstMenuItem = origin + juce::Point<int> (685, 87);
    auto* threshold = hostkit::findParameter (*plugin, "threshold");
    ASSERT_NE (threshold, nullptr);

    const auto thresholdBecomes = [&] (const juce::String& text)
    {
        return waitFor ([&] { return threshold->getCurrentValueAsText() == text; });
    };

    ASSERT_TRUE (openValueBox (input, thresholdBox)) << "the value box did not open";
    input.typeAndEnter ("-20");
    EXPECT_TRUE (thresholdBecomes ("-20.00")) << "typing into a box in a fresh window gave "
                                              << threshold->getCurrentValueAsText();

    const auto menuShown = [&] { return grabScreen ({ firstMenuItem.x, firstMenuItem.y, 1, 1 })
                                            .getPixelAt (0, 0).getPerceivedBrightness() < 0.4f; };
    input.click (presetMenu);
    ASSERT_TRUE (waitFor (menuShown)) << "the preset menu did not open over the faceplate";
    input.click (firstMenuItem);
    ASSERT_TRUE (waitFor ([&] { return ! menuShown(); })) << "the preset menu did not close";
    ASSERT_TRUE (openValueBox (input, thresholdBox)) << "the value box did not open after the menu";
    input.typeAndEnter ("-18");
    EXPECT_TRUE (thresholdBecomes ("-18.00")) << "typing into a box after the preset menu gave "
                                              << threshold->getCurrentValueAsText();

    closeEditor (window, editor);
}
