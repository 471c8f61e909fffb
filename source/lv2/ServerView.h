// The LV2 UI's own connection to the X server, on the plug-in's message thread: the sizes windows
// have there, the size hints the UI's window keeps, the host's top-level window and the screen.
#pragma once

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <optional>

struct _XDisplay;  // Xlib's, whose headers name things the framework's do too

class ServerView final : private juce::AsyncUpdater
{
public:
    using Window = unsigned long;  // an X window's ID, as Xlib's own type

    /** Connects to the X server of the DISPLAY the framework uses. Message thread only. */
    ServerView();
    ~ServerView() override;

    ServerView (const ServerView&) = delete;
    ServerView& operator= (const ServerView&) = delete;

    using Size = juce::Point<int>;

    bool isConnected() const noexcept { return display != nullptr; }

    /** A window's size as the server has it now. */
    std::optional<Size> sizeOf (Window);

    /** What the UI's window states to the host: its smallest and largest size and the size it
        asks for. Hosts that embed it through XEmbed (suil, as Ardour and jalv use it) read them.
    */
    struct Hints
    {
        Size smallest, largest, asked;
        bool operator== (const Hints& other) const { return smallest == other.smallest && largest == other.largest && asked == other.asked; }
    };

    /** Keeps the window's size hints at these: the framework writes its own (the size alone) when
        it changes the window's size or first paints it, and each time it does they are written
        again, after it. onKept is called whenever the server is seen to have them.
    */
    void keepHints (Window, const Hints&, std::function<void()> onKept);

    /** Waits until the server has done what the framework asked of it on its own connection: its
        size hints, written with each change of a window's size, are then there to be seen.
    */
    static void syncFramework();

    /** Waits until the server has done what was asked on this connection. */
    void sync();

    /** The host's top-level window holding a window: the first up from it that the window manager
        manages, or the last below the root when there is no window manager.
    */
    Window topLevelOf (Window insideIt);

    /** Where a window's top-left corner is inside another that holds it. */
    std::optional<Size> positionWithin (Window, Window holdingIt);

    /** True when a window is one the window manager manages, or, when none runs, one shown. */
    bool isManagedTopLevel (Window);

    /** Calls onSized with each size a window takes, in order, as the server tells this connection
        (one window at a time: a later call watches another instead).
    */
    void watchSizes (Window, std::function<void (Size)> onSized);

    /** Handles now what the server has told this connection so far: after a round trip (sizeOf),
        every size a watched window took before the reply has been passed on.
    */
    void catchUp() { handleEvents(); }

    /** Asks for a window's size to change; a top-level window's manager may give another. */
    void resize (Window, Size);

private:
    enum class HintsThere
    {
        kept,    // these
        ours,    // written here, but not these
        another  // another's: the framework's, with the size alone
    };

    void handleEvents();
    void handleAsyncUpdate() override { handleEvents(); }

    /** A round trip reads whatever events have come before its reply into Xlib's queue, where the
        connection's socket no longer announces them: they are handled as soon as the caller is done.
    */
    void handleQueuedLater();

    HintsThere hintsThere() const;
    void writeHints();

    _XDisplay* display = nullptr;
    Window kept = 0;
    Hints hints;
    std::function<void()> onKept;
    Window watched = 0;
    std::function<void (Size)> onWatchedSized;
    bool hasWmState (Window);

    unsigned long normalHintsAtom = 0, wmStateAtom = 0, wmCheckAtom = 0;  // Xlib's atoms
};
