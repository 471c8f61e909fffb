// The LV2 UI's own connection to the X server, on the plug-in's message thread.

// The framework's X connection is reached through the header it offers for it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "ServerView.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// When no server can be reached, display stays null, isConnected() says so, and the public calls
// that need the connection return early with nothing, zero or false.
ServerView::ServerView()
{
    display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return;

    // This atom is predefined by the X protocol and needs no request. The other two are looked up
    // by name, and False has the server create a missing one, so later comparisons and reads
    // always have a real atom.
    normalHintsAtom = XA_WM_NORMAL_HINTS;
    wmStateAtom = XInternAtom (display, "WM_STATE", False);
    wmCheckAtom = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", False);

    // Events of this connection are handled on the message thread as soon as they arrive.
    juce::LinuxEventLoop::registerFdCallback (ConnectionNumber (display), [this] (int) { handleEvents(); });
}

ServerView::~ServerView()
{
    // A triggered update still waiting would otherwise call handleEvents() on an object that is
    // gone.
    cancelPendingUpdate();

    if (display == nullptr)
        return;

    // Unregistered while the display is still open: ConnectionNumber reads the descriptor from it,
    // and the callback must not outlive the socket.
    juce::LinuxEventLoop::unregisterFdCallback (ConnectionNumber (display));
    XCloseDisplay (display);
}

void ServerView::syncFramework()
{
    // Without a window system there is nothing to wait for, and asking must not create one.
    if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
        if (auto* frameworks = windowSystem->getDisplay())
            XSync (frameworks, False);
}

void ServerView::sync()
{
    if (display != nullptr)
    {
        // False keeps the events that arrive during the wait in the queue instead of discarding
        // them.
        XSync (display, False);
        handleQueuedLater();
    }
}

void ServerView::handleQueuedLater()
{
    // XQLength counts only what Xlib has already read, without touching the socket. Several
    // triggers before the update runs end in a single handleEvents().
    if (display != nullptr && XQLength (display) > 0)
        triggerAsyncUpdate();
}

std::optional<ServerView::Size> ServerView::sizeOf (Window window)
{
    Window root = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;

    if (display == nullptr || window == 0)
        return {};

    // The reply may have brought events along even when the window is unknown, so they are
    // scheduled before the result is looked at.
    const auto known = XGetGeometry (display, window, &root, &x, &y, &width, &height, &border, &depth) != 0;
    handleQueuedLater();

    if (! known)
        return {};

    return Size { (int) width, (int) height };
}

void ServerView::watchSizes (Window window, std::function<void (Size)> onSized)
{
    if (display == nullptr || window == 0)
        return;

    // XSelectInput replaces this connection's whole mask for a window. The window watched until
    // now loses its size events, but if it is also the kept one it must go on reporting property
    // changes.
    if (watched != 0 && watched != window)
        XSelectInput (display, watched, watched == kept ? PropertyChangeMask : NoEventMask);

    watched = window;
    onWatchedSized = std::move (onSized);
    XSelectInput (display, watched, StructureNotifyMask | (watched == kept ? PropertyChangeMask : NoEventMask));
    // No reply is awaited here, so without the flush the request could stay in Xlib's buffer.
    XFlush (display);
}

void ServerView::keepHints (Window window, const Hints& newHints, std::function<void()> whenKept)
{
    if (display == nullptr || window == 0)
        return;

    onKept = std::move (whenKept);

    if (kept != window)
    {
        kept = window;
        XSelectInput (display, kept, PropertyChangeMask);
    }

    hints = newHints;
    const auto there = hintsThere();

    // Nothing is written in this case, so no notification would follow: the callback runs at once,
    // before keepHints returns.
    if (there == HintsThere::kept)
    {
        if (onKept != nullptr)
            onKept();
    }
    else
    {
        writeHints();  // its notification says when the server has them
    }

    handleEvents();  // what the round trips brought in with their replies
}

// Reads the property back from the server, a round trip, and compares it with the wanted hints.
// Both callers write again for anything but kept.
ServerView::HintsThere ServerView::hintsThere() const
{
    auto* current = XAllocSizeHints();
    long supplied = 0;
    auto there = HintsThere::another;
    constexpr long ours = PMinSize | PMaxSize | USSize;

    // All three flags must be set, others may be too. Hints carrying USSize alone fail this test
    // and count as another's.
    if (current != nullptr && XGetWMNormalHints (display, kept, current, &supplied) != 0 && (current->flags & ours) == ours)
    {
        const auto same = current->min_width == hints.smallest.x && current->min_height == hints.smallest.y
                       && current->max_width == hints.largest.x && current->max_height == hints.largest.y
                       && current->width == hints.asked.x && current->height == hints.asked.y;
        there = same ? HintsThere::kept : HintsThere::ours;
    }

    XFree (current);
    return there;
}

// Replaces the whole property. The change comes back as a PropertyNotify to handleEvents(), which
// reads the hints again, finds them kept and writes no more, so the exchange ends there.
void ServerView::writeHints()
{
    auto* written = XAllocSizeHints();

    if (written == nullptr)
        return;

    written->flags = PMinSize | PMaxSize | USSize;
    written->min_width = hints.smallest.x;
    written->min_height = hints.smallest.y;
    written->max_width = hints.largest.x;
    written->max_height = hints.largest.y;
    written->width = hints.asked.x;
    written->height = hints.asked.y;
    XSetWMNormalHints (display, kept, written);
    XFree (written);
    XFlush (display);
}

void ServerView::handleEvents()
{
    if (display == nullptr)
        return;

    // Several changes in one batch lead to one check after the loop, since only the property's
    // present state matters. Sizes, by contrast, are passed on one by one.
    auto hintsChanged = false;

    // Everything queued, also what earlier round trips read in with their replies: the connection's
    // socket may have nothing more to say.
    while (XPending (display) > 0)
    {
        XEvent event;
        XNextEvent (display, &event);

        if (event.type == PropertyNotify && event.xproperty.window == kept && event.xproperty.atom == normalHintsAtom)
            hintsChanged = true;
        else if (event.type == ConfigureNotify && event.xconfigure.window == watched && onWatchedSized != nullptr)
            onWatchedSized ({ event.xconfigure.width, event.xconfigure.height });
    }

    if (! hintsChanged || kept == 0)
        return;

    const auto there = hintsThere();

    if (there == HintsThere::kept)
    {
        if (onKept != nullptr)
            onKept();
    }
    else
    {
        writeHints();  // its own notification says when the server has them
    }

    // hintsThere() made a round trip after the loop had emptied the queue, so new events may be
    // waiting there.
    handleQueuedLater();
}

// Climbs one parent per round trip. With window 30 inside 20 inside 10, and WM_STATE on 10 alone,
// it asks about 30, then 20, and returns 10. A window that vanishes on the way gives 0.
ServerView::Window ServerView::topLevelOf (Window insideIt)
{
    if (display == nullptr || insideIt == 0)
        return 0;

    for (auto window = insideIt;;)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int numChildren = 0;
        const auto known = XQueryTree (display, window, &root, &parent, &children, &numChildren) != 0;
        handleQueuedLater();

        if (! known)
            return 0;

        // The list of children isn't used, but Xlib allocates it and the caller has to free it.
        if (children != nullptr)
            XFree (children);

        // A parent of 0 means the window is the root itself, where the climb must end too.
        if (hasWmState (window) || parent == root || parent == 0)
            return window;

        window = parent;
    }
}

std::optional<ServerView::Size> ServerView::positionWithin (Window window, Window holdingIt)
{
    int x = 0, y = 0;
    Window child = 0;

    if (display == nullptr || window == 0 || holdingIt == 0)
        return {};

    // Translates the window's own origin (0, 0), so the Size returned holds a position, and its
    // coordinates can be negative.
    const auto known = XTranslateCoordinates (display, window, holdingIt, 0, 0, &x, &y, &child) != 0;
    handleQueuedLater();

    if (! known)
        return {};

    return Size { x, y };
}

bool ServerView::hasWmState (Window window)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    // Only the property's existence counts, so one unit is read. A missing property still returns
    // Success, with the type None, hence the second test.
    const auto has = XGetWindowProperty (display, window, wmStateAtom, 0, 1, False, AnyPropertyType, &type, &format, &count, &left, &data) == Success
                  && type != None;
    handleQueuedLater();

    if (data != nullptr)
        XFree (data);

    return has;
}

bool ServerView::isManagedTopLevel (Window window)
{
    if (display == nullptr || window == 0)
        return false;

    if (hasWmState (window))
        return true;

    // No window manager: it would have said so on the root window.
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    const auto managerRuns = XGetWindowProperty (display, DefaultRootWindow (display), wmCheckAtom, 0, 1, False, AnyPropertyType, &type, &format, &count, &left, &data) == Success
                          && type != None;
    handleQueuedLater();

    if (data != nullptr)
        XFree (data);

    if (managerRuns)
        return false;

    // Nor is one the host has not shown yet: a window manager marks only the windows it shows, and
    // a host's window for the UI stands alone on the root, hidden, until the host embeds it in its
    // own (JUCE's hosting does).
    XWindowAttributes attributes {};
    // IsViewable requires the window and all its ancestors to be mapped.
    const auto shown = XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
    handleQueuedLater();
    return shown;
}

void ServerView::resize (Window window, Size size)
{
    if (display == nullptr || window == 0)
        return;

    // X refuses a width or height of zero, so 0 x 300 is sent as 1 x 300.
    XResizeWindow (display, window, (unsigned int) juce::jmax (1, size.x), (unsigned int) juce::jmax (1, size.y));
    XFlush (display);
    handleEvents();
}
