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

    /** Asks the host's top-level window holding the window (the one the window manager manages,
        or the last below the root) to change its size by a difference.
    */
    void resizeTopLevelBy (Window insideIt, int widthChange, int heightChange);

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
    unsigned long normalHintsAtom = 0, wmStateAtom = 0;  // Xlib's atoms
};
