// The component in the LV2 host's window that holds the editor, drawn at the host's scale.
#include "EditorHolder.h"

#include "../editor/EditorLayout.h"

EditorHolder::EditorHolder (Tarsel& processor, float scaleToUse, void* hostWindow)
    : editor (processor.createEditorIfNeeded()),
      parentWindow ((ServerView::Window) hostWindow)
{
    setOpaque (true);
    addAndMakeVisible (*editor);
    setScale (scaleToUse);
}

EditorHolder::~EditorHolder()
{
    cancelPendingUpdate();

    // As the framework's own clients close an editor: a menu it opened goes first (a menu
    // outliving its editor calls back into it), and the processor forgets the editor before it is
    // deleted. A box the editor shows is its own child and goes with it.
    juce::PopupMenu::dismissAllActiveMenus();
    editor->processor.editorBeingDeleted (editor.get());
    editor.reset();
}

void EditorHolder::show()
{
    addToDesktop (0, (void*) parentWindow);
    setVisible (true);

    // The window's hints are there before the host embeds it: suil's Qt wrapper reads them once.
    // The framework writes its own at the window's first paint too, so that paint is now.
    if (auto* peer = getPeer())
    {
        repaint();
        peer->performAnyPendingRepaintsNow();
    }

    ServerView::syncFramework();
    stateHints();
    server.sync();

    // The host shows its window once it has embedded the holder's.
    ticksLeft = secondsToFindTheTopLevel * 1000 / timerMilliseconds;
    startTimer (timerMilliseconds);
}

juce::Rectangle<int> EditorHolder::usableArea() const
{
    // The display's area less room for what the host puts around the editor, which the editor
    // cannot see: a window frame at the sides, a title bar, menus and buttons above and below.
    constexpr int besideForTheHost = 16, aboveAndBelowForTheHost = 48;
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = isOnDesktop() ? displays.getDisplayForRect (getScreenBounds()) : displays.getPrimaryDisplay();

    if (display == nullptr)
        return { 1 << 16, 1 << 16 };

    return display->userArea.reduced (besideForTheHost, aboveAndBelowForTheHost);
}

void EditorHolder::setScale (float newScale)
{
    // Drawn no larger than the screen: at the host's scale when its smallest size fits there, and
    // the largest of its sizes that fits.
    // (Half a pixel short of the area, so that the smallest size rounds to within it.)
    const auto area = usableArea();
    scale = juce::jmin (newScale,
                        ((float) area.getWidth() - 0.5f) / (float) EditorLayout::minimumWidth,
                        ((float) area.getHeight() - 0.5f) / (float) EditorLayout::minimumHeight);
    scale = juce::jmax (scale, 0.25f);

    const juce::ScopedValueSetter<bool> fitting (fittingEditor, true);
    editor->setScaleFactor (scale);

    // Its corner handle, too, reaches only as far as the screen allows.
    const auto largestWidth = juce::jlimit ((double) EditorLayout::minimumWidth, (double) EditorLayout::maximumWidth,
                                            juce::jmin (std::floor ((double) area.getWidth() / scale),
                                                        std::floor ((double) area.getHeight() / scale * EditorLayout::aspectRatio)));
    editor->setResizeLimits (EditorLayout::minimumWidth, EditorLayout::minimumHeight,
                             (int) largestWidth, (int) (largestWidth / EditorLayout::aspectRatio));

    if (editor->getWidth() > (int) largestWidth)
        editor->setSize ((int) largestWidth, (int) (largestWidth / EditorLayout::aspectRatio));

    followEditor();
    stateHints();
    askTopLevel();
}

void EditorHolder::hostSized (int width, int height)
{
    // A host that follows the window's own size and says each size it takes (JUCE's hosting, by
    // XEmbed) may say the size between of sizeAgain: that one is the holder's, and the host says
    // the size after it next.
    if (nudgedTo == juce::Point<int> (width, height))
        return;

    nudgedTo.reset();
    hostSaid = juce::Point<int> (width, height);
    wanted = { width, height };
    setOwnSize (wanted);
    fitEditor();
    stateHints();
}

void EditorHolder::sizeAgain()
{
    nudgedTo = wanted.withY (wanted.y - 1);
    setOwnSize (*nudgedTo);
    setOwnSize (wanted);
}

EditorHolder::SizeRequest EditorHolder::currentRequest() const
{
    const std::lock_guard<std::mutex> lock (requestLock);
    return hintsStated ? request : SizeRequest { 0, 0, request.number };
}

void EditorHolder::requestSent (const SizeRequest& sent)
{
    const std::lock_guard<std::mutex> lock (requestLock);
    sentSize = { sent.width, sent.height };
    sentRequest = sent.number;
}

void EditorHolder::paint (juce::Graphics& g) { g.fillAll (juce::Colours::black); }

void EditorHolder::childBoundsChanged (juce::Component* child)
{
    if (child == editor.get() && ! fittingEditor)
    {
        // The host's window as it opened is seen before the first change of size, if the timer
        // has not seen it yet (a busy machine): after the change, its layout says nothing.
        if (! hostSaid.has_value() && ! aroundTheHolder.has_value())
            findTopLevel();

        followEditor();
        stateHints();
        askTopLevel();
    }
}

void EditorHolder::resized()
{
    if (! settingOwnSize && juce::Point<int> (getWidth(), getHeight()) != wanted)
        triggerAsyncUpdate();  // once the events queued with it are handled too
}

void EditorHolder::handleAsyncUpdate()
{
    const juce::Point<int> current (getWidth(), getHeight());

    if (std::exchange (topLevelResized, false) && followTopLevel())
        return;

    if (current == wanted)
        return;

    // The host has not been asked for the size the holder wants yet: whatever size it gave the
    // window before that is from before, and the request will follow.
    if (sentRequest.load() != currentRequest().number)
    {
        setOwnSize (wanted);
        return;
    }

    if (server.sizeOf ((ServerView::Window) getWindowHandle()) == wanted)
        return;  // put back already: the event saying so is on its way

    if (hostSaid.has_value())
    {
        // A host that sizes its window through its resize interface said so last. (Its own
        // requests may not have reached the server yet when it has already said the size.)
        if (*hostSaid == wanted)
            setOwnSize (wanted);
        else
            hostChose (current);

        return;
    }

    // Any other host: the size it forces onto the window is its choice only when its top-level
    // window has a size the holder did not ask for. Before it shows that window, it has none.
    if (! aroundTheHolder.has_value() || topLevelHasOurSize())
    {
        setOwnSize (wanted);
        askTopLevel();
        return;
    }

    if (const auto top = server.sizeOf (topLevel))
        topLevelOurs.settle (*top);

    hostChose (current);
}

bool EditorHolder::followTopLevel()
{
    if (hostSaid.has_value() || ! aroundTheHolder.has_value())
        return false;

    const auto top = server.sizeOf (topLevel);
    server.catchUp();

    if (! top.has_value() || topLevelOurs.has (*top))
        return false;

    // A GTK host's window keeps to the size the holder last told the host through its resize
    // interface until the next is told: that size coming back is the host catching up with an
    // earlier request of ours (during a drag of the corner handle), not the user's.
    {
        const std::lock_guard<std::mutex> lock (requestLock);

        if (sentSize != wanted && *top == sentSize + *aroundTheHolder)
        {
            // Ours, from before: the wanted size is asked for again at the next tick.
            if (topLevelOurs.askedFor.has_value())
                topLevelOurs.previousAsk = *top;
            else
                topLevelOurs.askedFor = *top;

            if (! isTimerRunning())
                startTimer (timerMilliseconds);

            return true;
        }
    }

    // Resized by its edges: the editor takes the room the host's window leaves it. A GTK host that
    // had not yet given the holder's window the size asked before may never give it this one: its
    // own allocation has not changed.
    topLevelOurs.settle (*top);
    hostChose (*top - *aroundTheHolder);
    setOwnSize (wanted);
    return true;
}

void EditorHolder::hostChose (juce::Point<int> size)
{
    // The editor gets that size, in its own units, up to its largest: a host's window that has no
    // largest size of its own (Ardour's) can be given more, around which the host centres it.
    const auto largest = largestSize();
    wanted = { juce::jmin (size.x, largest.x), juce::jmin (size.y, largest.y) };
    fitEditor();
    stateHints();
}

void EditorHolder::findTopLevel()
{
    const auto top = server.topLevelOf (parentWindow);

    if (top == 0 || ! server.isManagedTopLevel (top))
        return;

    // The room around the holder is what the top-level window has besides the window it gave the
    // holder, once it has laid that window out: at the holder's size as it opened, filling the
    // top-level window below its menus, or, for a Qt host (whose window opens at most two thirds of
    // the screen and lets its content outgrow it), beyond it.
    const auto topSize = server.sizeOf (top);
    const auto parentSize = server.sizeOf (parentWindow);
    const auto parentAt = server.positionWithin (parentWindow, top);

    if (! topSize.has_value() || ! parentSize.has_value() || ! parentAt.has_value())
        return;

    const auto farCorner = *parentAt + *parentSize;
    const auto reachesTheFarSides = farCorner.x >= topSize->x && farCorner.y >= topSize->y;
    const auto asOpened = *parentSize == wanted && currentRequest().number <= 1;

    if (! reachesTheFarSides && ! asOpened)
        return;

    topLevel = top;

    // Each size it takes, in order: once it has taken the latest request, no earlier one comes.
    server.watchSizes (topLevel, [this] (ServerView::Size size) {
        if (size == topLevelOurs.askedFor)
        {
            topLevelOurs.settled = size;
            topLevelOurs.previousAsk.reset();
        }
        else if (! topLevelOurs.has (size))
        {
            topLevelResized = true;  // by the user: the host may give the holder's window that room or not
            triggerAsyncUpdate();
        }
    });

    aroundTheHolder = *parentAt + juce::Point<int> (juce::jmax (0, topSize->x - farCorner.x), juce::jmax (0, topSize->y - farCorner.y));

    // The size it opened at is the host's own, not the user's.
    topLevelOurs.settle (*topSize);

    // More room than the editor asked for, before it has asked again, is a size the host restored
    // for its window (Ardour's saved with the session): the editor takes it. A GTK window opens no
    // smaller than its content asks, so a smaller size the host restores never reaches the window.
    const auto askedFor = wanted + *aroundTheHolder;

    if (currentRequest().number <= 1 && topSize->x >= askedFor.x && topSize->y >= askedFor.y && *topSize != askedFor)
    {
        hostChose (*topSize - *aroundTheHolder);
        setOwnSize (wanted);
        return;
    }

    askTopLevel();
}

void EditorHolder::askTopLevel()
{
    if (hostSaid.has_value())
        return;

    if (! aroundTheHolder.has_value())
    {
        findTopLevel();  // which asks, if it finds the window
        return;
    }

    const auto size = wanted + *aroundTheHolder;

    if (server.sizeOf (topLevel) == size)
        return;

    // One request at a time: the next once the window has taken it, or a few ticks later. A host's
    // window that is sent every step of a drag at once lags behind in a muddle of them.
    if (topLevelOurs.askedFor.has_value())
    {
        if (! isTimerRunning())
            startTimer (timerMilliseconds);

        return;
    }

    if (const auto top = server.sizeOf (topLevel))
        topLevelOurs.settled = *top;

    topLevelOurs.askedFor = size;
    ticksSinceAsking = 0;
    server.resize (topLevel, size);

    // Until it has that size, or a while after: a host that does not follow keeps its own.
    if (size != topLevelOurs.lastAskedFor)
        ticksLeft = secondsToFollow * 1000 / timerMilliseconds;

    topLevelOurs.lastAskedFor = size;
    startTimer (timerMilliseconds);
}

bool EditorHolder::TopLevelSizes::has (juce::Point<int> size) const
{
    // Width and height each: a GTK window may take the width of one request with the height of
    // the size it had before.
    const auto among = [] (int value, std::initializer_list<int> values) { return std::find (values.begin(), values.end(), value) != values.end(); };
    const auto none = juce::Point<int> (-1, -1);
    const auto asked = askedFor.value_or (none), before = previousAsk.value_or (none);
    return among (size.x, { settled.x, asked.x, before.x }) && among (size.y, { settled.y, asked.y, before.y });
}

bool EditorHolder::topLevelHasOurSize()
{
    const auto top = server.sizeOf (topLevel);
    server.catchUp();  // the sizes it took before this one
    return ! top.has_value() || topLevelOurs.has (*top);
}

void EditorHolder::timerCallback()
{
    if (hostSaid.has_value())
    {
        stopTimer();
        return;
    }

    if (! aroundTheHolder.has_value())
    {
        findTopLevel();

        if (! aroundTheHolder.has_value() && --ticksLeft <= 0)
            stopTimer();

        return;
    }

    const auto top = server.sizeOf (topLevel);
    server.catchUp();

    if (! top.has_value())
    {
        stopTimer();
        return;
    }

    // The host's window has followed: from now on only that size and later requests are ours.
    if (*top == wanted + *aroundTheHolder && server.sizeOf ((ServerView::Window) getWindowHandle()) == wanted)
    {
        topLevelOurs.settle (*top);
        stopTimer();
        return;
    }

    // The user is resizing the host's window: the size the host gives the holder's is the editor's.
    if (! topLevelOurs.has (*top))
    {
        stopTimer();
        return;
    }

    if (topLevelOurs.askedFor.has_value() && (top == topLevelOurs.askedFor || ++ticksSinceAsking >= ticksPerRequest))
    {
        // Taken, or not yet: a window that takes it later still has a size of ours.
        if (top == topLevelOurs.askedFor)
            topLevelOurs.settled = *top;
        else
            topLevelOurs.previousAsk = topLevelOurs.askedFor;

        topLevelOurs.askedFor.reset();
        askTopLevel();  // the next request, if the wanted size has changed since
        return;
    }

    if (--ticksLeft <= 0)
        stopTimer();
}

void EditorHolder::followEditor()
{
    const juce::ScopedValueSetter<bool> fitting (fittingEditor, true);
    editor->setTopLeftPosition (0, 0);
    const auto shown = editor->getBoundsInParent();
    wanted = { shown.getWidth(), shown.getHeight() };
    setOwnSize (wanted);
    publishSize();
}

void EditorHolder::fitEditor()
{
    const juce::ScopedValueSetter<bool> fitting (fittingEditor, true);
    editor->setSize (juce::roundToInt ((float) wanted.x / scale), juce::roundToInt ((float) wanted.y / scale));
    publishSize();
}

void EditorHolder::setOwnSize (juce::Point<int> size)
{
    const auto window = (ServerView::Window) getWindowHandle();

    // On the desktop the window is resized through the holder's own connection, and the framework
    // follows as it follows a host's resize. Resized through the framework, the window would get
    // its size hints of the size alone, and a host that read them before they were written again
    // would take its current size for its smallest.
    if (window == 0 || ! server.isConnected())
    {
        const juce::ScopedValueSetter<bool> setting (settingOwnSize, true);
        setSize (size.x, size.y);
        return;
    }

    stateHints();
    server.resize (window, size);
}

void EditorHolder::publishSize()
{
    const std::lock_guard<std::mutex> lock (requestLock);

    if (request.width == wanted.x && request.height == wanted.y)
        return;

    request = { wanted.x, wanted.y, request.number + 1 };
    hintsStated = false;
}

juce::Point<int> EditorHolder::largestSize() const
{
    const auto limits = EditorLayout::hostSizeLimits (scale);
    const auto area = usableArea();
    return { juce::jmax (limits.minimumWidth, juce::jmin (limits.maximumWidth, area.getWidth())),
             juce::jmax (limits.minimumHeight, juce::jmin (limits.maximumHeight, area.getHeight())) };
}

void EditorHolder::stateHints()
{
    const auto window = (ServerView::Window) getWindowHandle();

    if (window == 0)
        return;

    if (! server.isConnected())
    {
        const std::lock_guard<std::mutex> lock (requestLock);
        hintsStated = true;
        return;
    }

    const auto limits = EditorLayout::hostSizeLimits (scale);
    ServerView::Hints hints;
    // (Never above the size itself: where the screen lowers the scale, the limits round up.)
    hints.smallest = { juce::jmin (limits.minimumWidth, wanted.x), juce::jmin (limits.minimumHeight, wanted.y) };
    hints.largest = largestSize();
    hints.asked = wanted;

    server.keepHints (window, hints, [this] {
        const std::lock_guard<std::mutex> lock (requestLock);
        hintsStated = true;
    });
}
