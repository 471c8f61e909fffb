// The component in the LV2 host's window that holds the editor, drawn at the host's scale, and
// keeps the window's size between what the editor wants and what the host gives.
#pragma once

#include "ServerView.h"
#include "../processor/Tarsel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <mutex>
#include <optional>

/** The holder keeps the size it wants: the editor's at the scale, or what the host gave it. Sizes
    are the host's pixels (the plug-in's framework draws at a scale of one).

    Hosts size the holder's window in three ways, and each is met:
    - through the UI's resize interface (JUCE's hosting): the host's word is the size;
    - by sizing the window within its size hints, as suil does for Ardour, jalv and Qtractor: the
      window states the editor's limits at the scale (ServerView keeps them against the framework's
      own, which state the size alone). Such a host keeps its own window's size when the editor
      asks for another (a GTK window grows only to its content's smallest size and forces its old
      size back through XEmbed; a Qt window lets its content outgrow it), so the host's top-level
      window is asked for the size that holds the editor's with the room the host puts around it;
    - by its top-level window's size, which the user changes by its edges: a size of that window
      that the holder did not ask for is the user's or the host's choice, and the editor takes the
      room it leaves. Any other size the host forces onto the holder's window is the host's layout
      catching up, and the holder keeps its own.
*/
class EditorHolder final : public juce::Component,
                           private juce::AsyncUpdater,
                           private juce::Timer
{
public:
    EditorHolder (Tarsel& processor, float scaleToUse, void* hostWindow);
    ~EditorHolder() override;

    /** Puts the holder's window into the host's and shows it. */
    void show();

    /** The host's scale; the editor is drawn at it, or lower where its smallest size would not fit
        the screen at it.
    */
    void setScale (float newScale);
    float getScale() const noexcept { return scale; }

    /** The host's own word on its window's size, through its resize interface. */
    void hostSized (int width, int height);

    /** Changes the window's size and back, for hosts that learn a client's size only from a change
        of it.
    */
    void sizeAgain();

    /** The size the holder wants, numbered each time it changes, once the window's size hints
        state it; a new request is empty (width 0) until then. Read on the host's UI thread.
    */
    struct SizeRequest
    {
        int width = 0, height = 0, number = 0;
    };

    SizeRequest currentRequest() const;

    /** Called on the host's UI thread once the host has been asked for a request's size. */
    void requestSent (const SizeRequest& sent);

    //==============================================================================================
    void paint (juce::Graphics&) override;
    void childBoundsChanged (juce::Component*) override;
    void resized() override;

private:
    void handleAsyncUpdate() override;
    void timerCallback() override;

    /** Once the host shows its window: which it is, and the room it has around the holder. */
    void findTopLevel();

    /** Asks the host's top-level window for the size that holds the wanted size with the room the
        host puts around it, unless it has that size or has been asked for it.
    */
    void askTopLevel();

    /** Whether the host's top-level window has a size the holder asked for, or the host gave it
        itself as it opened: a size that is no one's choice.
    */
    bool topLevelHasOurSize();

    void hostChose (juce::Point<int> size);

    /** When the host's top-level window has a size no one asked for, the editor takes the room it
        leaves; false when it has not.
    */
    bool followTopLevel();

    void followEditor();
    void fitEditor();
    void setOwnSize (juce::Point<int>);
    void publishSize();
    void stateHints();

    /** The screen's area that the editor should fit in, in the host's pixels. */
    juce::Rectangle<int> usableArea() const;

    /** The largest size the window states, the editor's at the scale or the screen's. */
    juce::Point<int> largestSize() const;

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    const ServerView::Window parentWindow;
    ServerView server;
    float scale = 1.0f;

    juce::Point<int> wanted;
    std::optional<juce::Point<int>> hostSaid;  // the last size from the host's resize interface
    std::optional<juce::Point<int>> nudgedTo;  // the size between of the last sizeAgain

    // The host's top-level window and the room it has around the holder (menus and bars).
    ServerView::Window topLevel = 0;
    std::optional<juce::Point<int>> aroundTheHolder;

    /** The sizes of the host's top-level window that are no one's choice: the last it had that was
        (as it opened, the user's, or one it was asked for), and those it has been asked for since.
    */
    struct TopLevelSizes
    {
        juce::Point<int> settled;
        std::optional<juce::Point<int>> askedFor, previousAsk;  // not yet seen taken
        juce::Point<int> lastAskedFor;

        bool has (juce::Point<int>) const;

        /** Only this size, with no request since. */
        void settle (juce::Point<int> size) { *this = { size, {}, {}, {} }; }
    };

    TopLevelSizes topLevelOurs;
    int ticksLeft = 0, ticksSinceAsking = 0;
    static constexpr int timerMilliseconds = 30, secondsToFindTheTopLevel = 10, secondsToFollow = 2, ticksPerRequest = 4;
    bool settingOwnSize = false, fittingEditor = false;
    bool topLevelResized = false;  // to a size no one asked for, not yet followed

    mutable std::mutex requestLock;  // the holder writes the request, the host's UI thread reads it
    SizeRequest request;
    bool hintsStated = false;
    std::atomic<int> sentRequest { 0 };
    juce::Point<int> sentSize;  // the last size the host was told, under requestLock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorHolder)
};
