// A desktop as a user has one, for the tests that run other makers' hosts: a private X display of a
// given size with a window manager and a font resolution, the programs started on it, what the X
// server says of their windows, and a mouse.
#pragma once

#include "VirtualDisplay.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <signal.h>
#include <vector>

namespace windowrig
{
    /** A program of the test's own: its output goes to a file, it is told to end (SIGTERM) when the
        object goes, killed if it has not ended a few seconds later, and it ends with the test
        process if that dies first.
    */
    class Program final
    {
    public:
        Program() = default;
        ~Program() { stop(); }

        Program (const Program&) = delete;
        Program& operator= (const Program&) = delete;

        /** Starts it, with the environment variables given ("NAME=value") added to the test's own.
            False when it could not be started at all; a program that is not installed starts and
            ends at once with exit status 127.
        */
        bool start (const juce::StringArray& command, const juce::StringArray& environment, const juce::File& logFile)
        {
            stop();
            log = logFile;
            name = command[0];
            std::vector<std::string> arguments;

            for (const auto& a : command)
                arguments.push_back (a.toStdString());

            std::vector<char*> argv;

            for (auto& a : arguments)
                argv.push_back (a.data());

            argv.push_back (nullptr);
            // The test's environment with the given variables in place of its own of those names,
            // made before the fork: the child only calls what is safe between fork and exec.
            std::vector<std::string> variables;

            for (const auto& e : environment)
                variables.push_back (e.toStdString());

            for (auto** v = environ; *v != nullptr; ++v)
            {
                const juce::String existing (*v);
                const auto variableName = existing.upToFirstOccurrenceOf ("=", true, false);

                if (std::none_of (environment.begin(), environment.end(), [&] (const juce::String& e) { return e.startsWith (variableName); }))
                    variables.push_back (*v);
            }

            std::vector<char*> envp;

            for (auto& v : variables)
                envp.push_back (v.data());

            envp.push_back (nullptr);
            const auto logPath = log.getFullPathName().toStdString();
            pid = fork();

            if (pid == 0)
            {
                prctl (PR_SET_PDEATHSIG, SIGTERM);
                const auto fd = open (logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

                if (fd >= 0)
                {
                    dup2 (fd, STDOUT_FILENO);
                    dup2 (fd, STDERR_FILENO);
                    close (fd);
                }

                execvpe (argv[0], argv.data(), envp.data());
                _exit (127);
            }

            return pid > 0;
        }

        /** Whether it still runs; once it has ended, its exit status (or 128 + the signal) is kept. */
        bool isRunning()
        {
            if (pid <= 0)
                return false;

            int status = 0;

            if (waitpid (pid, &status, WNOHANG) != pid)
                return true;

            exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            pid = -1;
            return false;
        }

        /** Why it is not running, for a failure's message: its exit status and what it printed. */
        juce::String describeEnding() const
        {
            return name + (exitStatus == 127 ? " could not be run (is it installed? scripts/install-deps.sh)" : " ended with exit status " + juce::String (exitStatus))
                 + "; it printed:\n" + log.loadFileAsString().getLastCharacters (4000);
        }

        /** Waits for it to end of its own accord; false if it still runs after the timeout. */
        bool waitForEnd (int timeoutMs)
        {
            for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs; isRunning();)
            {
                if (juce::Time::getMillisecondCounter() > end)
                    return false;

                juce::Thread::sleep (5);
            }

            return true;
        }

        void stop()
        {
            if (! isRunning())
                return;

            // Told to end, as a desktop's session ends it: a sound server that is killed leaves its
            // shared memory behind.
            kill (pid, SIGTERM);

            if (! waitForEnd (10000))
            {
                kill (pid, SIGKILL);
                waitpid (pid, nullptr, 0);
                pid = -1;
            }
        }

        int exitStatus = -1;
        juce::String name;
        juce::File log;

    private:
        pid_t pid = -1;
    };

    /** A window's place on the screen, or nothing when the server does not know the window. */
    inline std::optional<juce::Rectangle<int>> screenBoundsOf (Display* display, Window window)
    {
        XWindowAttributes attributes {};
        Window child = 0;
        int x = 0, y = 0;

        if (window == 0 || XGetWindowAttributes (display, window, &attributes) == 0
            || XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child) == 0)
            return {};

        return juce::Rectangle<int> (x, y, attributes.width, attributes.height);
    }

    /** A desktop on a private display: Xvfb at a screen size, the resource database's Xft.dpi set as
        a desktop's settings set it (xrdb -merge), and openbox managing the windows. The test's own
        connection watches the windows and moves the mouse through XTEST.
    */
    class RealDesktop final
    {
    public:
        RealDesktop (int screenWidth, int screenHeight, int dpi, const juce::File& folder)
            : screen (0, 0, screenWidth, screenHeight), server (juce::String (screenWidth) + "x" + juce::String (screenHeight))
        {
            if (server.name.isEmpty())
            {
                problem = "Xvfb did not start (scripts/install-deps.sh installs it)";
                return;
            }

            display = XOpenDisplay (server.name.toRawUTF8());
            int event = 0, error = 0, major = 0, minor = 0;

            if (display == nullptr || ! XTestQueryExtension (display, &event, &error, &major, &minor))
            {
                problem = "no connection with XTEST to " + server.name;
                return;
            }

            XSetErrorHandler (countXError);  // a window that goes while it is looked at is no fault
            const auto resources = "Xft.dpi:\t" + juce::String (dpi) + "\n";
            XChangeProperty (display, DefaultRootWindow (display), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                             (const unsigned char*) resources.toRawUTF8(), (int) resources.getNumBytesAsUTF8());
            XSync (display, False);

            const auto home = folder.getChildFile ("openbox-home");
            home.createDirectory();

            if (! windowManager.start ({ "openbox", "--sm-disable" }, environment ({ "HOME=" + home.getFullPathName() }), folder.getChildFile ("openbox.log")))
                problem = "openbox could not be started";
            else if (! waitFor ([this] { return managerRuns(); }, [this] { return windowManager.isRunning(); }))
                problem = windowManager.isRunning() ? "openbox does not manage the display" : windowManager.describeEnding();
        }

        ~RealDesktop()
        {
            windowManager.stop();

            if (display != nullptr)
                XCloseDisplay (display);
        }

        RealDesktop (const RealDesktop&) = delete;
        RealDesktop& operator= (const RealDesktop&) = delete;

        /** Empty when the desktop runs; else why not. */
        juce::String problem;
        const juce::Rectangle<int> screen;

        /** The test's environment with the display's name and the variables given. */
        juce::StringArray environment (const juce::StringArray& more) const
        {
            juce::StringArray variables { "DISPLAY=" + server.name };
            variables.addArray (more);
            return variables;
        }

        /** Polls the condition every few milliseconds until it holds, or the timeout, or while
            stillWorth says so; false unless it held.
        */
        static bool waitFor (const std::function<bool()>& condition, const std::function<bool()>& stillWorth = {}, int timeoutMs = 20000)
        {
            for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs; ! condition();)
            {
                if (juce::Time::getMillisecondCounter() > end || (stillWorth != nullptr && ! stillWorth()))
                    return false;

                juce::Thread::sleep (10);
            }

            return true;
        }

        //==========================================================================================
        /** The top-level window a client gave this name (WM_NAME), once the window manager manages it. */
        Window managedWindowNamed (const juce::String& windowName)
        {
            for (const auto frame : childrenOf (DefaultRootWindow (display)))
                for (const auto window : withDescendants (frame))
                    if (hasProperty (window, "WM_STATE") && nameOf (window) == windowName)
                        return window;

            return 0;
        }

        /** The window the window manager puts around a top-level one: its frame, a child of the root. */
        Window frameOf (Window topLevel)
        {
            for (auto window = topLevel;;)
            {
                const auto parent = parentOf (window);

                if (parent == 0 || parent == DefaultRootWindow (display))
                    return window;

                window = parent;
            }
        }

        /** The first mapped window inside another that another client made: a plug-in's window in
            its host's. (The server gives each client a range of IDs of its own: at Xvfb's default of
            256 clients, the IDs of one share all but their lowest 21 bits.)
        */
        Window windowOfAnotherClientIn (Window window)
        {
            constexpr Window idsOfAClient = 0x1fffff;
            const auto client = [] (Window w) { return w & ~idsOfAClient; };

            for (const auto inside : withDescendants (window))
                if (client (inside) != client (window) && isMapped (inside))
                    return inside;

            return 0;
        }

        std::optional<juce::Rectangle<int>> boundsOf (Window window) { return screenBoundsOf (display, window); }

        Window parentOf (Window window)
        {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;

            if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
                return 0;

            if (children != nullptr)
                XFree (children);

            return parent;
        }

        /** The smallest size a window's size hints ask of the window manager, if they name one. */
        std::optional<juce::Point<int>> minimumSizeOf (Window window)
        {
            XSizeHints hints {};
            long supplied = 0;

            if (XGetWMNormalHints (display, window, &hints, &supplied) == 0 || (hints.flags & PMinSize) == 0)
                return {};

            return juce::Point<int> (hints.min_width, hints.min_height);
        }

        /** Moves a top-level window, as a program asks its window manager to. */
        void move (Window topLevel, juce::Point<int> topLeft)
        {
            XMoveWindow (display, topLevel, topLeft.x, topLeft.y);
            XSync (display, False);
        }

        //==========================================================================================
        /** Presses the first button at one point, moves to another in steps as a hand does, and
            lets it go there. The server has every event when it returns.
        */
        void drag (juce::Point<int> from, juce::Point<int> to)
        {
            constexpr int steps = 12;
            moveMouse (from);
            XTestFakeButtonEvent (display, 1, True, CurrentTime);

            for (int step = 1; step <= steps; ++step)
                moveMouse (from + (to - from) * step / steps);

            XTestFakeButtonEvent (display, 1, False, CurrentTime);
            XSync (display, False);
        }

        /** Asks the window manager to resize a top-level window as the user does by its edges: it
            keeps the size within the window's size hints. (_NET_MOVERESIZE_WINDOW from a source
            that acts for the user. Openbox, right after a click inside a client, now and then
            ignores a press on its frame's grip sent through XTEST, so a dragged edge would not
            always resize.)
        */
        void resizeThroughTheWindowManager (Window topLevel, juce::Point<int> size)
        {
            XEvent message {};
            message.xclient.type = ClientMessage;
            message.xclient.window = topLevel;
            message.xclient.message_type = XInternAtom (display, "_NET_MOVERESIZE_WINDOW", False);
            message.xclient.format = 32;
            constexpr long widthAndHeight = (1L << 10) | (1L << 11), fromTheUser = 2L << 12;
            message.xclient.data.l[0] = widthAndHeight | fromTheUser;
            message.xclient.data.l[3] = size.x;
            message.xclient.data.l[4] = size.y;
            XSendEvent (display, DefaultRootWindow (display), False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
            XSync (display, False);
        }

        void moveMouse (juce::Point<int> to)
        {
            XTestFakeMotionEvent (display, -1, to.x, to.y, CurrentTime);
            XSync (display, False);
        }

        /** What the screen shows now. */
        juce::Image screenshot() const { return grabScreen (screen, server.name); }

        Display* display = nullptr;

    private:
        bool managerRuns()
        {
            return hasProperty (DefaultRootWindow (display), "_NET_SUPPORTING_WM_CHECK");
        }

        std::vector<Window> childrenOf (Window window)
        {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            std::vector<Window> result;

            if (XQueryTree (display, window, &root, &parent, &children, &count) != 0 && children != nullptr)
            {
                result.assign (children, children + count);
                XFree (children);
            }

            return result;
        }

        /** A window and all its descendants, parents before children. */
        std::vector<Window> withDescendants (Window window)
        {
            std::vector<Window> result { window };

            for (std::size_t i = 0; i < result.size(); ++i)
                for (const auto child : childrenOf (result[i]))
                    result.push_back (child);

            return result;
        }

        bool isMapped (Window window)
        {
            XWindowAttributes attributes {};
            return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
        }

        bool hasProperty (Window window, const char* property)
        {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, left = 0;
            unsigned char* data = nullptr;
            const auto has = XGetWindowProperty (display, window, XInternAtom (display, property, False), 0, 1, False, AnyPropertyType,
                                                 &type, &format, &count, &left, &data)
                              == Success
                          && type != None;

            if (data != nullptr)
                XFree (data);

            return has;
        }

        juce::String nameOf (Window window)
        {
            XTextProperty text {};
            juce::String result;

            if (XGetWMName (display, window, &text) != 0 && text.value != nullptr)
            {
                result = juce::String::fromUTF8 ((const char*) text.value, (int) text.nitems);
                XFree (text.value);
            }

            return result;
        }

        VirtualDisplay server;
        Program windowManager;
    };
}
