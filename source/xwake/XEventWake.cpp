// Keeps the X events of a window from waiting unhandled in its program's queue.
#include "XEventWake.h"

#if defined(__linux__) || defined(__FreeBSD__)
 #include <X11/Xlib.h>

 #include <dlfcn.h>

struct XEventWake::Xlib
{
    void* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    Display* display = nullptr;

    template <typename Function>
    Function* find (const char* name)
    {
        return library != nullptr ? reinterpret_cast<Function*> (dlsym (library, name)) : nullptr;
    }

    decltype (::XOpenDisplay)* openDisplay = find<decltype (::XOpenDisplay)> ("XOpenDisplay");
    decltype (::XCloseDisplay)* closeDisplay = find<decltype (::XCloseDisplay)> ("XCloseDisplay");
    decltype (::XSendEvent)* sendEvent = find<decltype (::XSendEvent)> ("XSendEvent");
    decltype (::XFlush)* flush = find<decltype (::XFlush)> ("XFlush");

    Xlib()
    {
        if (openDisplay != nullptr && closeDisplay != nullptr && sendEvent != nullptr && flush != nullptr)
            display = openDisplay (nullptr);
    }

    ~Xlib()
    {
        if (display != nullptr)
            closeDisplay (display);

        if (library != nullptr)
            dlclose (library);
    }
};

XEventWake::~XEventWake()
{
    delete xlib;
}

void XEventWake::wake (unsigned long window)
{
    if (window == 0)
        return;

    if (! tried)
    {
        tried = true;
        xlib = new Xlib();
    }

    if (xlib->display == nullptr)
        return;

    // A client message of a type no window knows, sent to the client that made the window (no
    // event mask) and written at once; no reply is waited for.
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window) window;
    event.xclient.message_type = None;
    event.xclient.format = 32;

    xlib->sendEvent (xlib->display, (Window) window, False, NoEventMask, &event);
    xlib->flush (xlib->display);
}
#else
struct XEventWake::Xlib
{
};

XEventWake::~XEventWake() = default;
void XEventWake::wake (unsigned long) {}
#endif
