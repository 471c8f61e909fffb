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
      own, which state the size alone); a host that keeps its own window's size when asked for
      another (a GTK window grows only to its content's minimum; a Qt window lets its content
      outgrow it) has its top-level window asked, once, for the size that holds the new one as it
      held the last;
    - by forcing its own size onto the window, through XEmbed: such a resize can come after the
      holder has asked for another, before the host has taken the request, and is not taken for the
      host's choice.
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
    void requestSent (int number) { sentRequest = number; }

    //==============================================================================================
    void paint (juce::Graphics&) override;
    void childBoundsChanged (juce::Component*) override;
    void resized() override;

private:
    void handleAsyncUpdate() override;
    void timerCallback() override;

    /** Asks the host's top-level window, once for the request now, for the size that holds the
        wanted size with the room the host puts around it.
    */
    void askTopLevel();
    void watchTopLevel();

    void followEditor();
    void fitEditor();
    void setOwnSize (juce::Point<int>);
    void publishSize();
    void stateHints();

    /** The screen's area that the editor should fit in, in the host's pixels. */
    juce::Rectangle<int> usableArea() const;

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    const ServerView::Window parentWindow;
    ServerView server;
    float scale = 1.0f;

    juce::Point<int> wanted;
    juce::Point<int> hostGave;                 // the size the host last gave, before the request
    std::optional<juce::Point<int>> hostSaid;  // the last size from the host's resize interface
    bool askedTopLevel = false;                // for the request now: its top-level window asked once

    // The host's top-level window and the room it has around the holder, seen once the host had
    // given the size asked for, or chose one.
    ServerView::Window topLevel = 0;
    std::optional<juce::Point<int>> aroundTheHolder, topLevelSeen;
    int quietTicks = 0, ticksLeftToSettle = 0;
    static constexpr int timerMilliseconds = 60, quietTicksBeforeAsking = 3;
    bool settingOwnSize = false, fittingEditor = false;
    bool frameworkHintsDue = false;  // the framework writes its own hints after a change of size

    mutable std::mutex requestLock;  // the holder writes the request, the host's UI thread reads it
    SizeRequest request;
    bool hintsStated = false;
    std::atomic<int> sentRequest { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorHolder)
};
