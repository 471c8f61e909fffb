// The LV2 UI's own connection to the X server, on the plug-in's message thread: the sizes windows
// have there, the size hints the UI's window keeps, the host's top-level window and the screen.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <optional>

struct _XDisplay;  // Xlib's, whose headers name things the framework's do too

class ServerView final
{
public:
    using Window = unsigned long;  // an X window's ID, as Xlib's own type

    /** Connects to the X server of the DISPLAY the framework uses. Message thread only. */
    ServerView();
    ~ServerView();

    ServerView (const ServerView&) = delete;
    ServerView& operator= (const ServerView&) = delete;

    using Size = juce::Point<int>;

    bool isConnected() const noexcept { return display != nullptr; }

    /** A window's size as the server has it now. */
    std::optional<Size> sizeOf (Window) const;

    /** What the UI's window states to the host: its smallest and largest size and the size it
        asks for. Hosts that embed it through XEmbed (suil, as Ardour and jalv use it) read them.
    */
    struct Hints
    {
        Size smallest, largest, asked;
        bool operator== (const Hints& other) const { return smallest == other.smallest && largest == other.largest && asked == other.asked; }
    };

    /** Keeps the window's size hints at these: the framework writes its own (the size alone) on
        every change of the window's size, and each time it does they are written again, after it.
        onKept is called whenever the server is seen to have them, with true when they had to be
        written again after another's.
    */
    void keepHints (Window, const Hints&, std::function<void (bool afterAnother)> onKept);

    /** The host's top-level window holding a window: the first up from it that the window manager
        manages, or the last below the root when there is no window manager.
    */
    Window topLevelOf (Window insideIt) const;

    /** Where a window's top-left corner is inside another that holds it. */
    std::optional<Size> positionWithin (Window, Window holdingIt) const;

    /** True when a window is one the window manager manages, or when none runs. */
    bool isManagedTopLevel (Window) const;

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
    HintsThere hintsThere() const;
    void writeHints();

    _XDisplay* display = nullptr;
    Window kept = 0;
    Hints hints;
    std::function<void (bool)> onKept;
    bool rewriting = false;  // written again after another's, not yet seen kept
    bool hasWmState (Window) const;

    unsigned long normalHintsAtom = 0, wmStateAtom = 0, wmCheckAtom = 0;  // Xlib's atoms
};
