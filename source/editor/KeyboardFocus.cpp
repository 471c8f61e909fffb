// Where the editor's keyboard goes.
#include "KeyboardFocus.h"

KeyboardFocus::KeyboardFocus (juce::Component& e) : editor (e)
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

KeyboardFocus::~KeyboardFocus()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);

    if (auto* w = window.getComponent())
        w->removeKeyListener (this);
}

void KeyboardFocus::pressWithSpace (juce::Component& control)
{
    control.addKeyListener (this);
}

void KeyboardFocus::followWindow()
{
    auto* top = editor.getTopLevelComponent();

    if (top == window.getComponent())
        return;

    if (auto* old = window.getComponent())
        old->removeKeyListener (this);

    window = top;

    if (top != nullptr)
        top->addKeyListener (this);
}

juce::Component* KeyboardFocus::lastControl() const
{
    if (auto* control = remembered.getComponent(); control != nullptr && control->isShowing() && control->getWantsKeyboardFocus())
        return control;

    return juce::KeyboardFocusTraverser().getDefaultComponent (&editor);
}

void KeyboardFocus::giveBackTo (juce::Component& control)
{
    remembered = &control;
    ticksToGiveBack = ticksWaitingForTheKeyboard;
    tryGivingBack();
}

void KeyboardFocus::tryGivingBack()
{
    if (ticksToGiveBack <= 0)
        return;

    auto* control = remembered.getComponent();
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    auto* top = editor.getTopLevelComponent();

    // A control the user has gone to since keeps it.
    if (control == nullptr || ! control->isShowing() || (focused != nullptr && top->isParentOf (focused)))
    {
        ticksToGiveBack = 0;
        return;
    }

    // What closed may still have it while it goes (a dialog's own box does during its completion);
    // another of the framework's windows in this process (a host's own) keeps it.
    if (focused != nullptr && focused != top)
    {
        --ticksToGiveBack;
        return;
    }

    ticksToGiveBack = 0;
    control->grabKeyboardFocus();
}

void KeyboardFocus::giveBack()
{
    if (auto* control = lastControl())
        giveBackTo (*control);
}

void KeyboardFocus::watchMenu (juce::ComboBox& box)
{
    menu = &box;
}

void KeyboardFocus::awaitFileDialog (juce::Component& dialog)
{
    fileDialog = &dialog;
    dialog.addKeyListener (this);
}

void KeyboardFocus::tick()
{
    tryGivingBack();

    if (auto* box = menu.getComponent())
    {
        if (menuWasOpen && ! box->isPopupActive())
            giveBackTo (*box);

        menuWasOpen = box->isPopupActive();
    }

    // The framework gives the dialog itself the keyboard when it opens, and again when its window
    // hears that it has the keyboard, which may come later; inside, Tab goes from control to
    // control and never to the dialog.
    if (auto* dialog = fileDialog.getComponent(); dialog != nullptr && dialog->hasKeyboardFocus (false))
        intoFileNameBox (*dialog);
}

namespace
{
    /** The button of a window, or of anything in it, that Escape presses. */
    juce::Button* escapeButtonOf (juce::Component& window)
    {
        for (auto* child : window.getChildren())
        {
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)))
                return button;

            if (auto* found = escapeButtonOf (*child))
                return found;
        }

        return nullptr;
    }
}

void KeyboardFocus::intoFileNameBox (juce::Component& dialog)
{
    if (auto* browser = dynamic_cast<juce::FileBrowserComponent*> (&dialog))
    {
        for (auto* part : browser->getChildren())
        {
            if (auto* box = dynamic_cast<juce::TextEditor*> (part); box != nullptr && ! box->isReadOnly() && box->isShowing())
            {
                // The box keeps Escape to itself, and the dialog's Cancel would not hear it.
                box->onEscapeKey = [safeDialog = juce::Component::SafePointer<juce::Component> (dialog.getTopLevelComponent())] {
                    if (auto* window = safeDialog.getComponent())
                        if (auto* cancel = escapeButtonOf (*window))
                            cancel->triggerClick();
                };

                box->grabKeyboardFocus();
            }
        }

        return;
    }

    for (auto* child : dialog.getChildren())
        intoFileNameBox (*child);
}

bool KeyboardFocus::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    if (origin == nullptr)
        return false;

    // A key for the file dialog while it has the keyboard itself goes to its file name box.
    if (origin == fileDialog.getComponent())
    {
        intoFileNameBox (*origin);
        auto* box = juce::Component::getCurrentlyFocusedComponent();
        return box != nullptr && origin->isParentOf (box) && box->keyPressed (key);
    }

    if (origin != window.getComponent())
    {
        if (key == juce::KeyPress::spaceKey)
            return origin->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

        return false;
    }

    // A key for the window itself: nothing in it has the keyboard (or only the window, where it is
    // one of the framework's own windows).
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (focused != nullptr && focused != origin)
        return false;

    if (auto* control = lastControl())
    {
        control->grabKeyboardFocus();
        return control->hasKeyboardFocus (true);
    }

    return false;
}

void KeyboardFocus::globalFocusChanged (juce::Component* focused)
{
    // The editor's own child that holds the focused component: a knob for its value box.
    for (auto* c = focused; c != nullptr; c = c->getParentComponent())
    {
        if (c->getParentComponent() == &editor)
        {
            if (c->getWantsKeyboardFocus())
                remembered = c;

            return;
        }
    }
}
