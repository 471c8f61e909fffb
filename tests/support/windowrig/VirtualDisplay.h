// The private X display of the editor-in-a-window tests and the editor benchmark: an Xvfb server of
// their own, the process pointed at it, an X error counter and a grabber of what the screen shows.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace windowrig
{
    /** A virtual X server on a free display number. The process's own (virtualDisplay()) is alive
        until the process ends, so it outlives every window and display connection of the
        framework; the tests of other makers' hosts make one per desktop.
    */
    struct VirtualDisplay
    {
        // The screen holds the largest window at a host scale of 2, 3300 x 1440.
        explicit VirtualDisplay (juce::String screenSize = "3840x2160") : screen (std::move (screenSize) + "x24")
        {
            // Far from :0, which every other program on this machine falls back to when DISPLAY is
            // unset: a binary running beside this one must never connect to a server that goes
            // away under it.
            for (int number = 64; number < 128 && name.isEmpty(); ++number)
                if (! juce::File ("/tmp/.X11-unix/X" + juce::String (number)).exists()
                    && ! juce::File ("/tmp/.X" + juce::String (number) + "-lock").exists())
                    start (number);
        }

        ~VirtualDisplay() { stop(); }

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
                execlp ("Xvfb", "Xvfb", display.toRawUTF8(), "-displayfd", "1", "-screen", "0", screen.toRawUTF8(),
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
                stop();  // taken meanwhile, or no Xvfb: the caller tries the next number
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

        const juce::String screen;
        pid_t serverPid = -1;
        juce::String name;
    };

    inline VirtualDisplay& virtualDisplay()
    {
        static VirtualDisplay display;
        return display;
    }

    /** A second server whose screen is a common laptop's and desktop's, 1920 x 1080, for what a
        program started from the test does where the screen is smaller than its largest window.
    */
    inline VirtualDisplay& fullHdDisplay()
    {
        static VirtualDisplay display ("1920x1080");
        return display;
    }

    // Counted by whichever thread's X call failed: the handler is the process's, and a plug-in's
    // own message thread makes X calls too.
    inline std::atomic<int> xErrors { 0 };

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

    /** Points the process at the private display when constructed: a base that comes first, for
        whatever must find the display when its own members are built.
    */
    struct VirtualDisplayInUse
    {
        const bool displayStarted = useVirtualDisplay();
    };

    /** What the X server shows in an area of the screen, read back through a connection of our own:
        the process's private display's, or another's.
    */
    inline juce::Image grabScreen (juce::Rectangle<int> area, const juce::String& displayName = {})
    {
        juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
        auto* display = XOpenDisplay ((displayName.isEmpty() ? virtualDisplay().name : displayName).toRawUTF8());

        if (display == nullptr)
            return image;

        if (auto* x = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                 (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap))
        {
            for (int py = 0; py < area.getHeight(); ++py)
                for (int px = 0; px < area.getWidth(); ++px)
                {
                    const auto pixel = XGetPixel (x, px, py);
                    const juce::Colour colour ((juce::uint8) ((pixel & x->red_mask) >> 16),
                                               (juce::uint8) ((pixel & x->green_mask) >> 8),
                                               (juce::uint8) (pixel & x->blue_mask));
                    image.setPixelAt (px, py, colour);
                }

            XDestroyImage (x);
        }

        XCloseDisplay (display);
        return image;
    }
}
