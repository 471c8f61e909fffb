// A rotary knob that turns ten times finer while Shift is held during a drag.
#include "Knob.h"

namespace
{
    bool pointerIsHidden()
    {
        for (const auto& source : juce::Desktop::getInstance().getMouseSources())
            if (source.isUnboundedMouseMovementEnabled())
                return true;

        return false;
    }
}

Knob::Knob()
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

Knob::~Knob()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void Knob::mouseDown (const juce::MouseEvent& e)
{
    lastMousePosition = e.position;
    fineOffset = {};
    juce::Slider::mouseDown (e);
}

void Knob::mouseDrag (const juce::MouseEvent& e)
{
    const auto movement = e.position - lastMousePosition;
    lastMousePosition = e.position;

    if (e.mods.isShiftDown())
        fineOffset -= movement * (1.0f - fineDragFactor);

    juce::Slider::mouseDrag (e.withNewPosition (e.position + fineOffset));
}

void Knob::modifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    const auto wasHidden = pointerIsHidden();
    juce::Slider::modifierKeysChanged (modifiers);

    // Leaving the framework's velocity mode puts the pointer back over the value and restarts the
    // drag from there, so the lag built up before no longer applies.
    if (wasHidden && ! pointerIsHidden())
    {
        fineOffset = {};
        lastMousePosition = getMouseXYRelative().toFloat();
    }
}

juce::TextEditor* Knob::openValueBox() const
{
    for (auto* child : getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child))
            return box->getCurrentTextEditor();

    return nullptr;
}

// When an X11 window of the framework gets the keyboard back (after a popup menu, a file dialog or
// another window had it), it hands the keyboard to the control that had it before, on the focus
// event that arrives after the click. If that click has meanwhile opened a value box, the box
// shows its caret but the typed keys go to the old control. An ordinary move of the keyboard away
// from an open box (Tab, another window) closes the box through the notifications already queued,
// so a box still open once those have arrived has lost the keyboard this way, and gets it back.
void Knob::globalFocusChanged (juce::Component* focusedComponent)
{
    if (focusedComponent == nullptr || openValueBox() == nullptr)
        return;

    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<Knob> (this)] {
        if (auto* knob = safeThis.getComponent())
            knob->giveTheKeyboardBackToTheValueBox();
    });
}

void Knob::giveTheKeyboardBackToTheValueBox()
{
    auto* typing = openValueBox();
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    // Only from another control of this window: never take the keyboard from another window.
    if (typing != nullptr && focused != nullptr && focused != typing
        && getTopLevelComponent()->isParentOf (focused))
        typing->grabKeyboardFocus();
}
