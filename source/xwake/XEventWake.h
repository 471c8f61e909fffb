// Keeps the X events of a window from waiting unhandled in its program's queue.
#pragma once

/** JUCE handles the X events of its windows when their connection to the X server has something
    to read. Some of its calls outside that handler (the check for finished shared-memory paints
    after a repaint, a menu's look at the pointer) read from the connection too, and leave the
    events that came with the reply in Xlib's queue: a click or a key press then waits there until
    something else arrives from the server, which in a quiet window may be never. A wake sends the
    window an event of no meaning through a connection of its own, so that the handler runs and
    empties the queue. Plain Xlib, loaded when first needed; where there is no X server or no X
    library (Windows, a render server) a wake does nothing.
*/
class XEventWake final
{
public:
    XEventWake() = default;
    ~XEventWake();

    XEventWake (const XEventWake&) = delete;
    XEventWake& operator= (const XEventWake&) = delete;

    /** Sends the window (an X window ID; 0 is ignored) an event its program reads and discards. */
    void wake (unsigned long window);

private:
    struct Xlib;
    Xlib* xlib = nullptr;  // loaded on the first wake
    bool tried = false;
};
