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
