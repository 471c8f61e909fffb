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
    hostGave = wanted;
    stateHints();

    // Once the host has the window at its size, the room around it is seen.
    ticksLeftToSettle = 10000 / timerMilliseconds;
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
}

void EditorHolder::hostSized (int width, int height)
{
    hostSaid = juce::Point<int> (width, height);
    wanted = hostGave = { width, height };
    setOwnSize (wanted);
    fitEditor();
    stateHints();
}

void EditorHolder::sizeAgain()
{
    setOwnSize (wanted.withY (wanted.y - 1));
    setOwnSize (wanted);
}

EditorHolder::SizeRequest EditorHolder::currentRequest() const
{
    const std::lock_guard<std::mutex> lock (requestLock);
    return hintsStated ? request : SizeRequest { 0, 0, request.number };
}

void EditorHolder::paint (juce::Graphics& g) { g.fillAll (juce::Colours::black); }

void EditorHolder::childBoundsChanged (juce::Component* child)
{
    if (child == editor.get() && ! fittingEditor)
    {
        followEditor();
        stateHints();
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

    // A host that sizes its window through its resize interface said so last; any other host's
    // window size is the server's. (A host's own requests may not have reached the server yet when
    // it has already said the size it is taking.)
    const auto host = hostSaid.has_value() ? hostSaid : server.sizeOf (parentWindow);

    if (! hostSaid.has_value())
        topLevel = server.topLevelOf (parentWindow);

    if (host == wanted)
    {
        setOwnSize (wanted);
        return;
    }

    // Asked for another size, the host gave the one it had: a GTK window grows only to its
    // content's smallest size and never shrinks by itself. Its top-level window is asked once.
    if (! hostSaid.has_value() && ! askedTopLevel && current == hostGave)
    {
        if (! aroundTheHolder.has_value())
            if (const auto top = server.sizeOf (topLevel))
                aroundTheHolder = *top - current;

        askTopLevel();
        setOwnSize (wanted);
        return;
    }

    // The host has chosen: the editor gets that size, in its own units.
    wanted = hostGave = current;

    if (! hostSaid.has_value())
        if (const auto top = server.sizeOf (topLevel))
            aroundTheHolder = *top - current;

    fitEditor();
    stateHints();
}

void EditorHolder::askTopLevel()
{
    if (askedTopLevel || ! aroundTheHolder.has_value())
        return;

    askedTopLevel = true;
    server.resize (topLevel, wanted + *aroundTheHolder);
}

void EditorHolder::watchTopLevel()
{
    // A host that embeds the window by its size hints may let the window outgrow its own, or keep
    // its own larger, without a word: after a while with the top-level window still, it is asked.
    if (hostSaid.has_value() || ! aroundTheHolder.has_value())
        return;

    quietTicks = 0;
    topLevelSeen.reset();
    startTimer (timerMilliseconds);
}

void EditorHolder::timerCallback()
{
    // (Found again each time: the host may not have put its window into its top-level one yet.)
    topLevel = server.topLevelOf (parentWindow);

    if (hostSaid.has_value() || topLevel == 0)
    {
        stopTimer();
        return;
    }

    const auto top = server.sizeOf (topLevel);
    const auto holder = server.sizeOf ((ServerView::Window) getWindowHandle());
    const auto parent = server.sizeOf (parentWindow);

    if (! top.has_value())
    {
        stopTimer();
        return;
    }

    if (! aroundTheHolder.has_value())
    {
        // First the room around the holder, once the host has given the size it was asked for.
        if (sentRequest.load() == currentRequest().number && holder == wanted && parent == wanted && server.isManagedTopLevel (topLevel))
        {
            stopTimer();
            aroundTheHolder = *top - wanted;

            // A Qt window may open smaller than its content (at most two thirds of the screen):
            // it is asked for room for the holder where it sits.
            const auto position = server.positionWithin ((ServerView::Window) getWindowHandle(), topLevel);

            if (position.has_value() && (aroundTheHolder->x < position->x || aroundTheHolder->y < position->y))
            {
                aroundTheHolder = juce::Point<int> (juce::jmax (aroundTheHolder->x, position->x), juce::jmax (aroundTheHolder->y, position->y));
                askTopLevel();
            }
        }
        else if (--ticksLeftToSettle <= 0)
        {
            stopTimer();
        }

        return;
    }

    if (sentRequest.load() != currentRequest().number)
        return;  // the host has not been asked yet

    if (*top == wanted + *aroundTheHolder)
    {
        stopTimer();
        return;
    }

    if (top != topLevelSeen)
    {
        topLevelSeen = top;
        quietTicks = 0;
        return;
    }

    if (++quietTicks >= quietTicksBeforeAsking)
    {
        stopTimer();
        askTopLevel();
    }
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
    const juce::ScopedValueSetter<bool> setting (settingOwnSize, true);

    // The framework writes the window's size hints of its own when the size changes.
    if (isOnDesktop() && (getWidth() != size.x || getHeight() != size.y))
        frameworkHintsDue = true;

    setSize (size.x, size.y);
}

void EditorHolder::publishSize()
{
    {
        const std::lock_guard<std::mutex> lock (requestLock);

        if (request.width == wanted.x && request.height == wanted.y)
            return;

        request = { wanted.x, wanted.y, request.number + 1 };
        hintsStated = false;
    }

    askedTopLevel = false;
    watchTopLevel();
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
    const auto area = usableArea();
    ServerView::Hints hints;
    // (Never above the size itself: where the screen lowers the scale, the limits round up.)
    hints.smallest = { juce::jmin (limits.minimumWidth, wanted.x), juce::jmin (limits.minimumHeight, wanted.y) };
    hints.largest = { juce::jmax (limits.minimumWidth, juce::jmin (limits.maximumWidth, area.getWidth())),
                      juce::jmax (limits.minimumHeight, juce::jmin (limits.maximumHeight, area.getHeight())) };
    hints.asked = wanted;

    server.keepHints (window, hints, [this] (bool overAnother) {
        // After a change of size the framework's own hints come too: the host is asked for the
        // size once they have been seen and written over.
        if (frameworkHintsDue && ! overAnother)
            return;

        frameworkHintsDue = false;
        const std::lock_guard<std::mutex> lock (requestLock);
        hintsStated = true;
    });
}
