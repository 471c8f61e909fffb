// The strict host's window on Linux: a plain Xlib window on a connection of the host's own, the run
// loop a VST3 view needs there (IRunLoop, on the framework's event loop), and the mouse and the
// screen through the X server.
#include "StrictHost.h"

#include <juce_events/juce_events.h>

#include <pluginterfaces/gui/iplugview.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <iostream>
#include <map>

namespace stricthost
{
    using namespace Steinberg;

    namespace
    {
        /** The host's run loop for the plug-in's file descriptors and timers, on the framework's. */
        class RunLoop final : public Linux::IRunLoop
        {
        public:
            ~RunLoop()
            {
                for (auto& [fd, handler] : handlers)
                {
                    juce::LinuxEventLoop::unregisterFdCallback (fd);
                    handler->release();
                }
            }

            tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
            {
                if (handler == nullptr || handlers.count (fd) != 0)
                    return kInvalidArgument;

                handler->addRef();
                handlers[fd] = handler;
                juce::LinuxEventLoop::registerFdCallback (fd, [handler] (int ready) { handler->onFDIsSet (ready); });
                return kResultTrue;
            }

            tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
            {
                for (auto it = handlers.begin(); it != handlers.end();)
                {
                    if (it->second != handler)
                    {
                        ++it;
                        continue;
                    }

                    juce::LinuxEventLoop::unregisterFdCallback (it->first);
                    it->second->release();
                    it = handlers.erase (it);
                }

                return kResultTrue;
            }

            tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
            {
                if (handler == nullptr || milliseconds == 0)
                    return kInvalidArgument;

                timers.push_back (std::make_unique<Ticker> (handler, (int) milliseconds));
                return kResultTrue;
            }

            tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
            {
                timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (const auto& t) { return t->handler == handler; }), timers.end());
                return kResultTrue;
            }

            tresult PLUGIN_API queryInterface (const TUID queriedId, void** obj) override
            {
                if (std::memcmp (queriedId, Linux::IRunLoop_iid, sizeof (TUID)) == 0 || std::memcmp (queriedId, FUnknown_iid, sizeof (TUID)) == 0)
                {
                    *obj = this;
                    return kResultOk;
                }

                *obj = nullptr;
                return kNoInterface;
            }

            // Lives as long as the window.
            uint32 PLUGIN_API addRef() override { return 1000; }
            uint32 PLUGIN_API release() override { return 1000; }

        private:
            struct Ticker final : juce::Timer
            {
                Ticker (Linux::ITimerHandler* h, int ms) : handler (h)
                {
                    handler->addRef();
                    startTimer (ms);
                }

                ~Ticker() override
                {
                    stopTimer();
                    handler->release();
                }

                void timerCallback() override { handler->onTimer(); }

                Linux::ITimerHandler* handler;
            };

            std::map<int, Linux::IEventHandler*> handlers;
            std::vector<std::unique_ptr<Ticker>> timers;
        };

        //==========================================================================================
        class XlibWindow final : public PlatformWindow
        {
        public:
            XlibWindow (Display* d, int width, int height, bool resizable) : display (d)
            {
                const auto screen = DefaultScreen (display);
                XSetWindowAttributes attributes {};
                attributes.background_pixel = WhitePixel (display, screen);  // the host's own colour
                attributes.event_mask = StructureNotifyMask;
                window = XCreateWindow (display, RootWindow (display, screen), position, position, (unsigned int) width, (unsigned int) height,
                                        0, CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);

                if (! resizable)
                {
                    auto* hints = XAllocSizeHints();
                    hints->flags = PMinSize | PMaxSize;
                    hints->min_width = hints->max_width = width;
                    hints->min_height = hints->max_height = height;
                    XSetWMNormalHints (display, window, hints);
                    XFree (hints);
                }

                XStoreName (display, window, "Vorn Tarsel Opto");
                auto deleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", False);
                XSetWMProtocols (display, window, &deleteWindow, 1);
                XSync (display, False);  // the plug-in's own connection makes its window inside this one
                juce::LinuxEventLoop::registerFdCallback (ConnectionNumber (display), [this] (int) { handleEvents(); });
            }

            ~XlibWindow() override
            {
                juce::LinuxEventLoop::unregisterFdCallback (ConnectionNumber (display));
                XDestroyWindow (display, window);
                XCloseDisplay (display);
            }

            void* nativeHandle() const override { return reinterpret_cast<void*> (window); }
            const char* platformType() const override { return kPlatformTypeX11EmbedWindowID; }
            float displayScale() const override { return 1.0f; }
            void* runLoop() override { return static_cast<Linux::IRunLoop*> (&loop); }

            void show() override
            {
                XMapWindow (display, window);
                XSync (display, False);
            }

            void resizeClient (int width, int height) override
            {
                requested.push_back ({ width, height });
                XResizeWindow (display, window, (unsigned int) width, (unsigned int) height);
                XSync (display, False);
            }

            juce::Rectangle<int> clientArea() const override
            {
                Window root = 0, child = 0;
                int x = 0, y = 0, screenX = 0, screenY = 0;
                unsigned int width = 0, height = 0, border = 0, depth = 0;
                XGetGeometry (display, window, &root, &x, &y, &width, &height, &border, &depth);
                XTranslateCoordinates (display, window, root, 0, 0, &screenX, &screenY, &child);
                return { screenX, screenY, (int) width, (int) height };
            }

            // No window manager on the test's display claims a part of it.
            juce::Rectangle<int> workArea() const override
            {
                const auto screen = DefaultScreen (display);
                return { DisplayWidth (display, screen), DisplayHeight (display, screen) };
            }

            juce::Rectangle<int> pluginWindowArea() const override
            {
                Window root = 0, parent = 0, *children = nullptr;
                unsigned int count = 0;
                juce::Rectangle<int> area;

                if (XQueryTree (display, window, &root, &parent, &children, &count) != 0 && count > 0)
                {
                    int x = 0, y = 0;
                    unsigned int width = 0, height = 0, border = 0, depth = 0;
                    XGetGeometry (display, children[0], &root, &x, &y, &width, &height, &border, &depth);
                    area = { x, y, (int) width, (int) height };
                }

                if (children != nullptr)
                    XFree (children);

                return area;
            }

            juce::Image grabClientArea() const override
            {
                const auto area = clientArea();
                juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);

                if (auto* x = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                         (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap))
                {
                    // Written straight into the image's pixels: a step grabs at every tick while it
                    // waits, on the message thread that also serves the plug-in's run loop, and one
                    // setPixelAt per pixel took over 300 ms at 2200 x 960 in a Debug build. A timer
                    // callback that long makes the framework's timer thread post its message again,
                    // so the host's message queue never emptied and the plug-in's descriptors were
                    // never served: its editor stopped painting.
                    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

                    for (int py = 0; py < area.getHeight(); ++py)
                        for (int px = 0; px < area.getWidth(); ++px)
                        {
                            const auto pixel = XGetPixel (x, px, py);
                            reinterpret_cast<juce::PixelRGB*> (pixels.getPixelPointer (px, py))
                                ->setARGB (255, (juce::uint8) ((pixel & x->red_mask) >> 16), (juce::uint8) ((pixel & x->green_mask) >> 8), (juce::uint8) (pixel & x->blue_mask));
                        }

                    XDestroyImage (x);
                }

                return image;
            }

            void drag (juce::Point<int> from, juce::Point<int> to) override
            {
                const auto origin = clientArea().getPosition();
                constexpr int moves = 12;

                XTestFakeMotionEvent (display, -1, origin.x + from.x, origin.y + from.y, CurrentTime);
                XTestFakeButtonEvent (display, 1, True, CurrentTime);

                for (int i = 1; i <= moves; ++i)
                {
                    const auto at = from + (to - from) * i / moves;
                    XTestFakeMotionEvent (display, -1, origin.x + at.x, origin.y + at.y, CurrentTime);
                }

                XTestFakeButtonEvent (display, 1, False, CurrentTime);
                XSync (display, False);
            }

        private:
            void handleEvents()
            {
                while (XPending (display) > 0)
                {
                    XEvent event;
                    XNextEvent (display, &event);

                    if (event.type != ConfigureNotify || event.xconfigure.window != window)
                        continue;

                    // The server confirms the host's own resizes in order; anything else is a size
                    // the window was given from outside (a window manager).
                    const juce::Point<int> size (event.xconfigure.width, event.xconfigure.height);
                    const auto ours = std::find (requested.begin(), requested.end(), size);

                    if (ours != requested.end())
                        requested.erase (requested.begin(), ours + 1);
                    else if (onResized != nullptr)
                        onResized (size.x, size.y);
                }
            }

            static constexpr int position = 40;
            Display* display;
            Window window = 0;
            std::deque<juce::Point<int>> requested;
            RunLoop loop;
        };
    }

    void PlatformWindow::prepare()
    {
        // An X error is reported, not fatal: the run goes on to its checks.
        XSetErrorHandler ([] (Display* d, XErrorEvent* e) {
            char text[256] {};
            XGetErrorText (d, e->error_code, text, sizeof (text));
            std::cout << "X error: " << text << " (request " << (int) e->request_code << ")\n";
            return 0;
        });

        // A desktop's window manager has made these before any plug-in starts; the framework's
        // windows look them up without making them, and on a bare X server would read with none.
        // The connection stays open: a server with no client left forgets them.
        static auto* display = XOpenDisplay (nullptr);

        if (display != nullptr)
            for (const auto* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_STATE", "WM_TAKE_FOCUS", "WM_CHANGE_STATE", "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                      "_NET_WM_WINDOW_TYPE", "_NET_FRAME_EXTENTS", "_NET_WORKAREA" })
                XInternAtom (display, name, False);
    }

    std::unique_ptr<PlatformWindow> PlatformWindow::create (int width, int height, bool resizable)
    {
        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return nullptr;

        return std::make_unique<XlibWindow> (display, width, height, resizable);
    }
}
