// What the editor-in-a-window tests and the editor benchmark share: a private Xvfb display, the
// host's message loop and window, a screen grabber and a host's audio thread at real-time pace.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The framework's own message pump, which the modal-loop-free build does not declare publicly.
namespace juce { bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); }

namespace windowrig
{
    /** A virtual X server on a free display number, alive until the process ends, so it
        outlives every window and display connection of the framework.
    */
    struct VirtualDisplay
    {
        VirtualDisplay()
        {
            // Far from :0, which every other program on this machine falls back to when DISPLAY is
            // unset: a binary running beside this one must never connect to a server that goes
            // away under it.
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
                // The server dies with this process, even if it crashes.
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

    inline VirtualDisplay& virtualDisplay()
    {
        static VirtualDisplay display;
        return display;
    }

    inline int xErrors = 0;

    // A host that is not a JUCE application gets no X error handler from the framework, and Xlib's
    // default one ends the process on the first harmless error.
    inline int countXError (Display*, XErrorEvent*)
    {
        ++xErrors;
        return 0;
    }

    /** Points this process at the private display; false when Xvfb could not be started. */
    inline bool useVirtualDisplay()
    {
        const auto& display = virtualDisplay();

        if (display.name.isEmpty())
            return false;

        setenv ("DISPLAY", display.name.toRawUTF8(), 1);
        XSetErrorHandler (countXError);
        return true;
    }

    /** The host's event loop for a while: everything the plug-in's window and timer post is
        handled. Like a host's loop it sleeps until something arrives, so an idle window costs the
        thread nothing; a message posted for the end wakes it then.
    */
    inline void pumpMessages (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        juce::Timer::callAfterDelay (milliseconds, [] {});

        while (juce::Time::getMillisecondCounter() < end)
            juce::dispatchNextMessageOnSystemQueue (false);
    }

    /** Closes a hosted editor the way a careful host must. The framework's X embedding queues
        callbacks that hold a raw pointer to the embedding component when the plug-in's window
        moves, so the X events of the window's removal and their callbacks are handled before the
        editor is deleted. (The plug-in repaints while its meter moves, so the queue is rarely
        empty for long.)
    */
    inline void closeEditor (juce::DocumentWindow& window, std::unique_ptr<juce::AudioProcessorEditor>& editor)
    {
        constexpr int removalMs = 500;
        window.clearContentComponent();
        pumpMessages (removalMs);
        editor.reset();
        pumpMessages (removalMs);
    }

    /** What the X server shows in an area of the screen, read back through a connection of our own. */
    inline juce::Image grabScreen (juce::Rectangle<int> area)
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
    inline bool showsFaceplate (const juce::Image& shot, float scale)
    {
        const auto panel = shot.getPixelAt ((int) (45 * scale), (int) (140 * scale));
        const auto meter = shot.getPixelAt ((int) (550 * scale), (int) (150 * scale));
        return panel.getPerceivedBrightness() > 0.6f && meter.getPerceivedBrightness() > 0.7f
               && meter.getRed() > meter.getBlue() + 25;
    }

    /** Pumps the message loop until the faceplate shows in the editor's area, for at most 10 s. */
    inline juce::Image waitForFaceplate (juce::Component& editor, float scale)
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
